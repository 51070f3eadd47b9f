// The robot's input: joystick axes to a camera-relative movement vector.
#include <cmath>

#include "FightSupport.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/ThirdPersonCharacter.h"
#include "player/ThirdPersonUserControl.h"

using namespace engine;

namespace {

// Builds only what each test needs, a camera, a robot object carrying the control, or both, so the
// control's m_Move can be read without a motor. stick() writes both axes into the joystick layer,
// and the value stays there until the next call, so a test sets it before the frames in which the
// control is to read it.
class FightRobotInput : public fight_test::FightTest {
protected:
    GameObject* camera(Vec3 euler) {
        return spawn({{"name", "Main Camera"}, {"tag", "MainCamera"}, {"rotation", {euler.x, euler.y, euler.z}},
                      {"components", {{{"type", "Camera"}}}}});
    }
    ThirdPersonUserControl* robot() {
        GameObject* r = eng().createObject("Robot");
        return r->addComponent<ThirdPersonUserControl>();
    }
    void stick(float h, float v) {
        VirtualInput::setAxis("Horizontal", h, VirtualInput::Layer::Joystick);
        VirtualInput::setAxis("Vertical", v, VirtualInput::Layer::Joystick);
    }
    static void expectNear(const Vec3& a, const Vec3& b) {
        EXPECT_NEAR(a.x, b.x, 1e-4f) << toString(a);
        EXPECT_NEAR(a.y, b.y, 1e-4f) << toString(a);
        EXPECT_NEAR(a.z, b.z, 1e-4f) << toString(a);
    }
};

}  // namespace

// The expected vectors come from turning the stick by the camera's yaw alone. At a yaw of 180 the
// camera's right is -x and its forward is -z, so (1, 1) becomes (-1, 0, -1), whose length of about
// 1.41 is not cut to 1. At a pitch of 50 the camera's forward has a ground part of only about
// 0.64, yet the full length 1 is expected.
TEST_F(FightRobotInput, MovementIsCameraRelativeAndFlattened) {
    struct Case { const char* what; Vec3 camEuler; float h, v; Vec3 move; } cases[] = {
        {"right, camera along +z", {0, 0, 0}, 1, 0, {1, 0, 0}},
        {"released", {0, 0, 0}, 0, 0, {0, 0, 0}},
        {"forward, camera along +x", {0, 90, 0}, 0, 1, {1, 0, 0}},
        {"forward, camera pitched down 50 degrees: full speed on the ground", {50, 0, 0}, 0, 1, {0, 0, 1}},
        {"diagonal, camera behind and turned", {20, 180, 0}, 1, 1, {-1, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh engine for each case removes the previous camera and robot; otherwise several
        // main cameras would stand in the scene at once.
        engine_.reset();
        startEngine(VT_SOURCE_DIR "/assets");
        camera(c.camEuler);
        ThirdPersonUserControl* in = robot();
        stick(c.h, c.v);
        steps(2);
        expectNear(in->m_Move, c.move);
        EXPECT_FALSE(in->m_Jump);
    }
}

TEST_F(FightRobotInput, WithoutAMainCameraUsesWorldAxes) {
    ThirdPersonUserControl* in = robot();
    stick(-0.5f, 1);
    steps(2);
    // With no camera to turn by, h goes straight to x and v to z, and the half deflection keeps
    // its size.
    EXPECT_FALSE(in->m_Cam);
    expectNear(in->m_Move, {-0.5f, 0, 1});
}

TEST_F(FightRobotInput, FirstInstanceIsPublishedAndPositionFollowsTheRobot) {
    // The pointer is static, so it is cleared before the first robot is made. The second robot
    // must then leave it alone, since it is already taken.
    ThirdPersonUserControl::instance = nullptr;
    ThirdPersonUserControl* first = robot();
    robot();
    EXPECT_EQ(ThirdPersonUserControl::instance.get(), first);
    first->transform().setPosition({4, 0, 7});
    frames(1);
    expectNear(first->position, {4, 0, 7});
}

TEST_F(FightRobotInput, TheMotorWalksTheRobotWhereTheStickPoints) {
    // The box is 1 high and centred at y -0.5, which puts its top at y 0, where the robot starts.
    spawn({{"name", "Ground"}, {"position", {0, -0.5, 0}},
           {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {200, 1, 200}}}}}}}});
    camera({30, 0, 0});
    GameObject* r = eng().createObject("Robot");
    auto* motor = r->addComponent<ThirdPersonCharacter>();
    auto* in = r->addComponent<ThirdPersonUserControl>();
    in->m_Character = motor;
    stick(1, 0);
    eng().runSeconds(2);
    Vec3 p = r->transform().position();
    EXPECT_GT(p.x, 2.0f);
    EXPECT_LT(std::fabs(p.z), 0.5f);
    stick(0, 0);
    // Half a second lets the robot come to rest before q is sampled; the next second then measures
    // drift alone.
    eng().runSeconds(0.5);
    Vec3 q = r->transform().position();
    eng().runSeconds(1);
    EXPECT_LT(Vec3::distance(q, r->transform().position()), 0.05f);
}
