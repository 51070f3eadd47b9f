// The camera's projection to screen pixels and the smooth-follow camera.
#include <cmath>

#include "TestSupport.h"
#include "platform/Application.h"
#include "platform/camera/SmoothFollow.h"
#include "platform/render/Camera.h"

using namespace engine;

namespace {

// Moves its object along +X in every per-frame update (a target that runs).
class CameraTestMover : public Behaviour {
    VT_COMPONENT(CameraTestMover)
public:
    float speed = 6;
    void update() override { transform().translate({speed * Time::deltaTime(), 0, 0}, Transform::Space::World); }
};
VT_REGISTER(CameraTestMover, 0) { c.field("speed", &CameraTestMover::speed); }

class CameraProjection : public testing_support::EngineTest {
protected:
    void SetUp() override {
        Application::resetForTests();
        startEngine();
    }
    void TearDown() override { Application::resetForTests(); }
    Camera* makeCamera(const Vec3& pos, const Vec3& euler, const char* tag = "MainCamera") {
        GameObject* go = eng().createObject("Cam");
        go->setTag(tag);
        go->transform().setPosition(pos);
        go->transform().setEulerAngles(euler);
        return go->addComponent<Camera>();
    }
};

}  // namespace

TEST_F(CameraProjection, KnownPointsLandOnKnownPixels) {
    Screen::setSize(1280, 720);
    Camera* cam = makeCamera({0, 0, 0}, {0, 0, 0});
    cam->fieldOfView = 60;
    const float top = std::tan(30 * kDeg2Rad) * 10;  // half the view's height at distance 10
    const float right = top * 1280.0f / 720.0f;
    struct Case { Vec3 world; Vec3 screen; };
    const Case cases[] = {
        {{0, 0, 10}, {640, 360, 10}},
        {{0, top, 10}, {640, 720, 10}},
        {{0, -top, 10}, {640, 0, 10}},
        {{right, 0, 10}, {1280, 360, 10}},
        {{-right / 2, top / 2, 10}, {320, 540, 10}},
        {{0, 0, 2.5f}, {640, 360, 2.5f}},
    };
    for (const Case& c : cases) {
        Vec3 s = cam->worldToScreenPoint(c.world);
        EXPECT_NEAR(s.x, c.screen.x, 0.05f) << toString(c.world);
        EXPECT_NEAR(s.y, c.screen.y, 0.05f) << toString(c.world);
        EXPECT_NEAR(s.z, c.screen.z, 1e-4f) << toString(c.world);
        Vec3 back = cam->screenToWorldPoint(s);
        EXPECT_NEAR((back - c.world).length(), 0, 1e-3f) << toString(c.world);
    }
}

TEST_F(CameraProjection, FollowsTheCameraPoseAndTheScreenSize) {
    // Turned a quarter to the right (+Z turns into +X), standing at (5, 2, 0).
    Camera* cam = makeCamera({5, 2, 0}, {0, 90, 0});
    Screen::setSize(800, 600);
    Vec3 s = cam->worldToScreenPoint({15, 2, 0});
    EXPECT_NEAR(s.x, 400, 0.05f);
    EXPECT_NEAR(s.y, 300, 0.05f);
    EXPECT_NEAR(s.z, 10, 1e-4f);
    // Something on the camera's left (world +Z when facing +X) is left of centre.
    EXPECT_LT(cam->worldToScreenPoint({15, 2, 3}).x, 400);
}

TEST_F(CameraProjection, PointsBehindHaveNegativeDepthAndMirroredPosition) {
    Camera* cam = makeCamera({0, 0, 0}, {0, 0, 0});
    // Behind and to the left, below: comes out on the right half, upper half.
    Vec3 s = cam->worldToScreenPoint({-3, -1, -10});
    EXPECT_NEAR(s.z, -10, 1e-4f);
    EXPECT_GT(s.x, 640);
    EXPECT_GT(s.y, 360);
    // The mirror image of the point in front projects to the same pixel.
    Vec3 front = cam->worldToScreenPoint({3, 1, 10});
    EXPECT_NEAR(s.x, front.x, 0.01f);
    EXPECT_NEAR(s.y, front.y, 0.01f);
    // A point in the camera's own plane stays finite.
    Vec3 side = cam->worldToScreenPoint({1, 0, 0});
    EXPECT_TRUE(std::isfinite(side.x) && std::isfinite(side.y));
    EXPECT_EQ(side.z, 0);
}

TEST_F(CameraProjection, MainIsTheLiveTaggedCamera) {
    EXPECT_EQ(Camera::main(), nullptr);
    Camera* other = makeCamera({0, 0, 0}, {0, 0, 0}, "Untagged");
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::current(), other);  // drawn through when no main camera exists
    Camera* mainCam = makeCamera({0, 0, 0}, {0, 0, 0});
    EXPECT_EQ(Camera::main(), mainCam);
    EXPECT_EQ(Camera::current(), mainCam);
    mainCam->gameObject().setActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    mainCam->gameObject().setActive(true);
    mainCam->setEnabled(false);
    EXPECT_EQ(Camera::main(), nullptr);
    mainCam->setEnabled(true);
    eng().destroy(&mainCam->gameObject());
    frames(1);
    EXPECT_EQ(Camera::main(), nullptr);
    EXPECT_EQ(Camera::current(), other);
}

namespace {
class SmoothFollowTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        startEngine();
        auto roots = eng().scenes().spawnData(nlohmann::json::parse(R"([
            {"name": "Target", "position": [10, 0, 20], "rotation": [0, 90, 0]},
            {"name": "Cam", "tag": "MainCamera", "position": [-40, 30, -40],
             "components": [{"type": "Camera"},
                            {"type": "SmoothFollow", "fields": {"target": "Target", "distance": 8,
                             "height": 3, "rotationDamping": 3, "heightDamping": 2}}]}
        ])"), "follow fixture");
        ASSERT_EQ(roots.size(), 2u);
        target = &roots[0]->transform();
        cam = &roots[1]->transform();
        follow = roots[1]->getComponent<SmoothFollow>();
        ASSERT_NE(follow, nullptr);
        ASSERT_EQ(follow->target.get(), target);
    }
    // Behind the target along its heading, `height` above it.
    Vec3 restingPlace() const { return target->position() - target->forward() * 8 + Vec3{0, 3, 0}; }
    Transform* target = nullptr;
    Transform* cam = nullptr;
    SmoothFollow* follow = nullptr;
};
}  // namespace

TEST_F(SmoothFollowTest, ConvergesBehindAndAboveTheTargetLookingAtIt) {
    float before = (cam->position() - restingPlace()).length();
    seconds(0.5);
    float mid = (cam->position() - restingPlace()).length();
    EXPECT_LT(mid, before);
    seconds(6);
    EXPECT_NEAR((cam->position() - restingPlace()).length(), 0, 0.05f);
    Vec3 toTarget = (target->position() - cam->position()).normalized();
    EXPECT_GT(Vec3::dot(cam->forward(), toTarget), 0.9999f);
    // The distance on the ground plane is exact at every frame, not only at rest.
    target->setEulerAngles({0, 200, 0});
    frames(1);
    Vec3 d = cam->position() - target->position();
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), 8, 1e-3f);
}

TEST_F(SmoothFollowTest, PlacesTheCameraAfterThisFramesUpdates) {
    follow->rotationDamping = 1e6f;  // no lag: the camera must sit exactly at its place
    follow->heightDamping = 1e6f;
    target->gameObject().addComponent<CameraTestMover>();
    for (int i = 0; i < 5; ++i) {
        frames(1);
        EXPECT_NEAR((cam->position() - restingPlace()).length(), 0, 1e-3f) << "frame " << i;
    }
}

TEST_F(SmoothFollowTest, WithoutATargetTheCameraStays) {
    follow->target = nullptr;
    Vec3 p = cam->position();
    frames(10);
    EXPECT_EQ(cam->position(), p);
    // A destroyed target reads as empty too.
    follow->target = target;
    eng().destroy(&target->gameObject());
    frames(2);
    Vec3 q = cam->position();
    frames(3);
    EXPECT_EQ(cam->position(), q);
}

// A wall between the target and the camera's place brings the camera in front
// of it, on the same line; a body there (a car, a character) does not. When the
// wall goes, the camera goes back to its place.
TEST_F(SmoothFollowTest, AWallBetweenBringsTheCameraInFrontOfItABodyDoesNot) {
    const Vec3 rest = restingPlace();  // (2, 3, 20): the target looks along +x
    for (bool body : {false, true}) {
        SCOPED_TRACE(body ? "a body in the way" : "a wall in the way");
        nlohmann::json wall = {{"name", "Wall"}, {"position", {6, 3, 20}},
                               {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {1, 6, 10}}}}}}}};
        if (body) wall["components"].push_back({{"type", "Rigidbody"}, {"fields", {{"isKinematic", true}}}});
        auto made = eng().scenes().spawnData(nlohmann::json::array({wall}), "wall fixture");
        ASSERT_EQ(made.size(), 1u);
        seconds(6);
        const Vec3 p = cam->position();
        if (body) {
            EXPECT_NEAR((p - rest).length(), 0, 0.05f);
        } else {
            EXPECT_GT(p.x, 6.5f) << "the camera must stay on the target's side of the wall";
            EXPECT_LT(p.x, 6.5f + 0.5f);
            // On the line from the target to its place, looking at the target.
            const Vec3 along = (rest - target->position()).normalized();
            EXPECT_GT(Vec3::dot((p - target->position()).normalized(), along), 0.999f);
        }
        EXPECT_GT(Vec3::dot(cam->forward(), (target->position() - p).normalized()), 0.9999f);
        eng().destroy(made[0]);
        seconds(6);
        EXPECT_NEAR((cam->position() - rest).length(), 0, 0.05f) << "back in its place once the way is clear";
    }
}
