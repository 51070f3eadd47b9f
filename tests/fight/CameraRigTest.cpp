// The camera rig: camera shake on the main camera.
#include <cmath>

#include "TestSupport.h"
#include "platform/Time.h"
#include "platform/render/Camera.h"
#include "player/ShakeObject.h"

using namespace engine;

namespace {

// The fixture holds a main camera at a known place, home, with a ShakeObject that displaces its
// transform. Tests start a shake with ShakeCamera(power, seconds) and let movingFrames() count the
// frames on which the camera left home.
class FightShake : public testing_support::EngineTest {
protected:
    void SetUp() override {
        startEngine();
        GameObject* go = eng().createObject("Main Camera");
        go->setTag("MainCamera");
        go->addComponent<Camera>();
        go->transform().setPosition(home);
        shake = go->addComponent<ShakeObject>();
        cam = &go->transform();
        frames(2);  // the default timer of 0 runs out (one frame of power 0)
        // A negative timer means no shake is running, so any movement seen later comes from the
        // test's own ShakeCamera call.
        ASSERT_LT(shake->shakeTimer, 0);
    }
    // Frames on which the camera moved, resetting it after each one.
    int movingFrames(int n, float* maxOffset = nullptr, bool* zChanged = nullptr) {
        int moved = 0;
        for (int i = 0; i < n; ++i) {
            frames(1);
            Vec3 p = cam->position();
            // Only x and y count as movement; a change of depth is reported separately through
            // zChanged.
            if (p.x != home.x || p.y != home.y) ++moved;
            // The value passed in takes part in the maximum, so the caller must start it at 0.
            if (maxOffset) *maxOffset = std::max({*maxOffset, std::fabs(p.x - home.x), std::fabs(p.y - home.y)});
            if (zChanged && p.z != home.z) *zChanged = true;
            // Going home after each frame keeps offsets from adding up, so each one is the
            // displacement of a single frame.
            cam->setPosition(home);
        }
        return moved;
    }
    const Vec3 home{3, 4, 5};
    ShakeObject* shake = nullptr;
    Transform* cam = nullptr;
};

}  // namespace

TEST_F(FightShake, DurationZeroMovesTheCameraOnExactlyOneFrame) {
    // A timer of exactly 0 still counts as running, so one frame shakes before the timer drops
    // below 0.
    shake->ShakeCamera(1, 0);
    EXPECT_EQ(movingFrames(10), 1);
}

TEST_F(FightShake, StompShakeStaysWithinItsPowerAndNeverTouchesDepth) {
    shake->ShakeCamera(2, 0.5f);
    float maxOffset = 0;
    bool zChanged = false;
    int moved = movingFrames(60, &maxOffset, &zChanged);
    // 0.5 s at 1/60 s per frame: the frames with timer 0.5, 0.483, ... 0.0x and the one at ~0.
    EXPECT_GE(moved, 30);
    // 0.5 s is 30 frames at 60 per second. Rounding decides whether the timer is still at or above
    // 0 on the next frame, which gives 30 or 31.
    EXPECT_LE(moved, 31);
    EXPECT_LE(maxOffset, 2.0f);
    EXPECT_GT(maxOffset, 0.0f);
    EXPECT_FALSE(zChanged);
}

TEST_F(FightShake, SecondCallReplacesPowerAndTime) {
    // Had this longer, stronger shake survived the second call, all 30 frames counted below would
    // move, with offsets of up to 2.
    shake->ShakeCamera(2, 5);
    frames(3);
    shake->ShakeCamera(0.1f, 0.1f);
    // movingFrames() resets the camera only after looking at it, so a displacement left by the
    // first shake would be counted in its first frame.
    cam->setPosition(home);
    EXPECT_FLOAT_EQ(shake->shakeAmount, 0.1f);
    EXPECT_FLOAT_EQ(shake->shakeTimer, 0.1f);
    float maxOffset = 0;
    int moved = movingFrames(30, &maxOffset);
    // 0.1 s is 6 frames, plus at most one with the timer near 0.
    EXPECT_LE(moved, 7);
    EXPECT_LE(maxOffset, 0.1f);
}

TEST_F(FightShake, PowerZeroLeavesTheCameraAlone) {
    shake->ShakeCamera(0, 1);
    // The shake lasts 60 frames, so all 30 frames watched fall inside it and the offset is still
    // zero.
    EXPECT_EQ(movingFrames(30), 0);
}

TEST_F(FightShake, PausedShakeKeepsJitteringUntilPlayResumes) {
    shake->ShakeCamera(1, 0.1f);
    Time::setTimeScale(0);
    // At time scale 0 no game time passes, so the timer stays at 0.1 while every frame still
    // displaces the camera.
    EXPECT_EQ(movingFrames(20), 20);
    EXPECT_FLOAT_EQ(shake->shakeTimer, 0.1f);
    Time::setTimeScale(1);
    // The whole 0.1 s is still to run after the pause, at most 7 frames, and the timer then ends
    // below 0.
    EXPECT_LE(movingFrames(20), 7);
    EXPECT_LT(shake->shakeTimer, 0);
}

// ---------------------------------------------------------------------------
// The underwater overlay: a trigger on the camera entering and leaving
// volumes tagged "water" or "pool".
#include "FightSupport.h"
#include "platform/Application.h"
#include "player/PlayerCamera.h"

namespace {

// Four trigger boxes stand along the x axis, and a camera with a small trigger sphere is moved
// among them by inWaterAt(), which reports whether the overlay is active. The overlay changes when
// a volume is entered or left, so its state carries over from one call to the next and the order
// of positions matters.
class FightWaterOverlay : public fight_test::FightTest {
protected:
    void SetUp() override {
        // The base class sets up the engine that spawn() needs, so it has to run first.
        FightTest::SetUp();
        overlay = spawn({{"name", "WaterImage"}, {"active", false}});
        auto volume = [&](const char* name, const char* tag, float x) {
            spawn({{"name", name}, {"tag", tag}, {"position", {x, 0, 0}},
                   {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {4, 4, 4}}, {"isTrigger", true}}}}}}});
        };
        // Each box is 4 wide, so Lake spans x 8 to 12 and a gap of 6 separates it from Pool, which
        // starts at 18.
        volume("Lake", "water", 10);
        volume("Pool", "pool", 20);
        volume("Fountain", "Water", 30);
        volume("Puddle", "Untagged", 40);
        cam = spawn({{"name", "Main Camera"}, {"tag", "MainCamera"}, {"position", {0, 0, 0}},
                     {"components",
                      {{{"type", "Camera"}},
                       {{"type", "SphereCollider"}, {"fields", {{"radius", 0.3}, {"isTrigger", true}}}},
                       {{"type", "Rigidbody"}, {"fields", {{"isKinematic", true}, {"useGravity", false}}}},
                       {{"type", "PlayerCamera"}, {"fields", {{"visibleMouseCursor", false}, {"waterImage", nullptr}}}}}}});
        // The description leaves waterImage null; the overlay is linked here, before the test runs
        // its first step.
        cam->getComponent<PlayerCamera>()->waterImage = overlay;
    }
    bool inWaterAt(float x) {
        cam->transform().setPosition({x, 0, 0});
        // The camera jumps rather than travels, and physics needs steps to report both the exit
        // from the old volume and the entry into the new one.
        steps(3);
        return overlay->activeSelf();
    }
    GameObject* overlay = nullptr;
    GameObject* cam = nullptr;
};

}  // namespace

TEST_F(FightWaterOverlay, ShowsOnlyInsideVolumesTaggedWaterOrPool) {
    // The cursor is made visible first, so finding it hidden after a step shows that PlayerCamera
    // did it.
    Screen::setCursorVisible(true);
    steps(1);
    EXPECT_FALSE(Screen::cursorVisible());  // set on the first frame from visibleMouseCursor
    Screen::setCursorVisible(true);

    struct Case { float x; bool shown; const char* what; } cases[] = {
        {10, true, "water"}, {0, false, "left water"}, {20, true, "pool"}, {0, false, "left pool"},
        {30, false, "\"Water\" is another tag"}, {40, false, "untagged volume"}, {0, false, "dry"},
    };
    // The camera returns to 0 after each showing volume, so the next case starts with the overlay
    // hidden. The tag comparison is case-sensitive, which is why Fountain at 30 shows nothing.
    for (const Case& c : cases) EXPECT_EQ(inWaterAt(c.x), c.shown) << c.what;
}

TEST_F(FightWaterOverlay, LeavingOneOfTwoOverlappingVolumesHidesTheOverlay) {
    // Lake2 spans x 10 to 14 and Lake 8 to 12, so they share 10 to 12. The camera's sphere of
    // radius 0.3 touches only Lake at 9, both at 11 and only Lake2 at 13.
    spawn({{"name", "Lake2"}, {"tag", "water"}, {"position", {12, 0, 0}},
           {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {4, 4, 4}}, {"isTrigger", true}}}}}}});
    EXPECT_TRUE(inWaterAt(9));    // in Lake only
    EXPECT_TRUE(inWaterAt(11));   // in both
    EXPECT_FALSE(inWaterAt(13));  // left Lake, still in Lake2: the last exit wins
}
