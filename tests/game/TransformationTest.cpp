// The change of form through the real gameplay scene: the scene data the
// change relies on, and the change itself both ways for the car and the
// crocodile, with the controls that are hidden meanwhile and a pause in the
// middle.
#include <cmath>

#include "GameTestSupport.h"
#include "core/RobotToCarTransformationHandler.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/input/WidgetDriver.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicles/CarController.h"
#include "platform/vehicles/ChaseCamera.h"

using namespace engine;
using game_tests::GameTest;

namespace {

class Transform_ : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        makeAdManager();
        set(progress::kCurrentLevel, 3);
        openGamePlay();
        frames(1);
        robot = gm->robotPlayer.get();
        car = gm->carPlayer.get();
        croc = gm->crocPlayer.get();
        ASSERT_TRUE(robot && car && croc && gm->car_T_Anim && gm->transformAnim);
    }
    void place(GameObject* form, Vec3 at, float yaw) {
        form->transform().setPositionAndRotation(at, Quat::euler(0, yaw, 0));
        frames(1);
    }
    static float yawOf(const engine::Transform& t) {
        Vec3 f = t.forward();
        return std::atan2(f.x, f.z) * kRad2Deg;
    }
    static void expectNear(Vec3 a, Vec3 b, float tol = 0.01f) {
        EXPECT_NEAR(a.x, b.x, tol);
        EXPECT_NEAR(a.y, b.y, tol);
        EXPECT_NEAR(a.z, b.z, tol);
    }
    // Every control set and the joystick are away, and so is the HUD.
    void expectControlsHidden() {
        EXPECT_FALSE(shown("Canvas/PlayerControls/RobotControls"));
        EXPECT_FALSE(shown("Canvas/CrocControls"));
        EXPECT_FALSE(gm->joyStick->activeSelf());
        EXPECT_FALSE(shown("HUD"));
        EXPECT_TRUE(gm->isTransforming);
    }
    Transform* followed() { return obj("Main Camera")->getComponent<SmoothFollow>()->target.get(); }
    WidgetDriver drive() { return WidgetDriver(eng()); }

    GameObject* robot = nullptr;
    GameObject* car = nullptr;
    GameObject* croc = nullptr;
};

TEST_F(Transform_, SceneDataHoldsWhatTheChangeReliesOn) {
    // Back from the car the robot's controls come back as child 3 of canvas 0,
    // so that child must be the robot's control set, and the joystick must be
    // on canvas 0 too (the car has its own controls).
    ASSERT_GE(gm->canvas.size(), 2u);
    ASSERT_GE(ui->Controls.size(), 2u);
    engine::Transform* child3 = gm->canvas[0]->transform().child(3);
    ASSERT_NE(child3, nullptr);
    EXPECT_EQ(&child3->gameObject(), ui->Controls[0].get());
    EXPECT_TRUE(gm->joyStick->transform().isChildOf(gm->canvas[0]->transform()));
    // The interface hidden during a change holds neither the pause screen nor
    // the pause button: a pause in the middle of a change must be seen and left.
    engine::Transform& general = *gm->generalUI;
    EXPECT_FALSE(ui->PauseDialouge->transform().isChildOf(general));
    EXPECT_FALSE(obj("Canvas1/PauseButton")->transform().isChildOf(general));
    EXPECT_FALSE(obj("Canvas1/PauseButton")->transform().isChildOf(gm->canvas[0]->transform()));
    // The bars stay on screen while driving.
    EXPECT_FALSE(gm->bars->transform().isChildOf(gm->canvas[0]->transform()));
    // Both animation objects answer "Fwd" and "Rev"; the robot-car one hides and shows the robot.
    for (GameObject* anim : {gm->car_T_Anim.get(), gm->transformAnim.get()}) {
        Animator* a = anim->getComponentInChildren<Animator>(true);
        ASSERT_NE(a, nullptr) << anim->name();
        ASSERT_NE(a->controllerData(), nullptr) << anim->name();
        EXPECT_GE(a->controllerData()->findParam("Fwd"), 0) << anim->name();
        EXPECT_GE(a->controllerData()->findParam("Rev"), 0) << anim->name();
    }
    EXPECT_NE(gm->car_T_Anim->getComponent<RobotToCarTransformationHandler>(), nullptr);
}

TEST_F(Transform_, RobotToCarAndBack) {
    place(robot, {10, 0, 5}, 90);
    gm->Transformation(2);
    // The car animation plays where the robot stood, the car waits one unit above.
    GameObject* anim = gm->car_T_Anim.get();
    EXPECT_TRUE(anim->activeInHierarchy());
    EXPECT_FALSE(robot->activeSelf());
    expectNear(anim->transform().position(), {10, 0, 5});
    EXPECT_NEAR(yawOf(anim->transform()), 90, 0.1f);
    expectNear(car->transform().position(), {10, 1, 5});
    EXPECT_NEAR(yawOf(car->transform()), 90, 0.1f);
    EXPECT_EQ(gm->activePlayer.get(), car);
    EXPECT_EQ(gm->player_num, 2);
    expectControlsHidden();
    EXPECT_FALSE(car->activeSelf());
    EXPECT_TRUE(ui->dummy[2]->gameObject().activeSelf());
    EXPECT_FALSE(ui->dummy[0]->gameObject().activeSelf());
    // Halfway the robot's body has folded away (the animation's DisableRobot).
    auto* handler = anim->getComponent<RobotToCarTransformationHandler>();
    EXPECT_TRUE(handler->robotBody1->activeSelf());
    seconds(1.2);
    EXPECT_FALSE(handler->robotBody1->activeSelf());
    EXPECT_FALSE(handler->robotBody2->activeSelf());
    EXPECT_FALSE(car->activeSelf());
    seconds(0.35);

    // After 1.5 s: the car with the kit's controls and camera; canvas 0 and the main camera off.
    EXPECT_TRUE(car->activeInHierarchy());
    EXPECT_FALSE(anim->activeSelf());
    EXPECT_TRUE(shown("DriveCanvas"));
    EXPECT_TRUE(shown("DriveCamera"));
    EXPECT_FALSE(gm->canvas[0]->activeSelf());
    EXPECT_FALSE(shown("Main Camera"));
    EXPECT_TRUE(shown("HUD"));
    EXPECT_FALSE(gm->isTransforming);
    // The city's music goes on with the main camera away.
    auto* music = obj("Music")->getComponent<AudioSource>();
    EXPECT_TRUE(music->isPlaying());
    const float musicAt = music->time();
    seconds(1);
    EXPECT_EQ(car->getComponent<CarController>()->wheelsOnGround(), 4);
    // It drives from the kit's canvas, and the kit's camera follows it.
    ASSERT_TRUE(drive().press("DriveCanvas/Accelerate"));
    seconds(2);
    ASSERT_TRUE(drive().release());
    Vec3 drove = car->transform().position();
    EXPECT_GT(drove.x, 18);  // facing +x, it went that way
    auto* chase = obj("DriveCamera")->getComponent<ChaseCamera>();
    EXPECT_EQ(chase->target.get(), &car->transform());
    EXPECT_LT(Vec3::distance(obj("DriveCamera")->transform().position(), car->transform().position()), 12);

    // Back: the main camera at once, following the car's animation.
    gm->Transformation(3);
    Vec3 at = car->transform().position();
    EXPECT_FALSE(car->activeSelf());
    EXPECT_TRUE(shown("Main Camera"));
    EXPECT_FALSE(shown("DriveCanvas"));
    EXPECT_FALSE(shown("DriveCamera"));
    EXPECT_EQ(followed(), anim->transform().child(0));
    expectNear(anim->transform().position(), at);
    EXPECT_EQ(gm->activePlayer.get(), robot);
    EXPECT_FALSE(gm->canvas[0]->activeSelf());  // still off until the robot is back
    EXPECT_TRUE(ui->dummy[0]->gameObject().activeSelf());
    seconds(1.2);
    EXPECT_FALSE(robot->activeSelf());
    seconds(0.1);
    // After 1.25 s the robot stands where the animation stood, with canvas 0
    // and its child 3 (the robot's controls), and the main camera on it.
    EXPECT_TRUE(robot->activeInHierarchy());
    expectNear(robot->transform().position(), at, 0.05f);
    EXPECT_TRUE(gm->canvas[0]->activeSelf());
    EXPECT_TRUE(shown("Canvas/PlayerControls/RobotControls"));
    EXPECT_TRUE(gm->joyStick->activeSelf());
    EXPECT_TRUE(gm->joyStick->getComponent<Image>()->enabled());
    EXPECT_EQ(followed(), robot->transform().child(0));
    EXPECT_FALSE(gm->isTransforming);
    EXPECT_FALSE(shown("Canvas/CrocControls"));
    // ...and it went on from where it was rather than starting again.
    EXPECT_TRUE(music->isPlaying());
    EXPECT_GT(music->time(), musicAt + 4);
}

TEST_F(Transform_, ALeaningCarHandsOnlyItsHeadingToTheRobot) {
    place(robot, {10, 0, 5}, 0);
    gm->Transformation(2);
    seconds(2);
    car->getComponent<Rigidbody>()->setKinematic(true);
    car->transform().setRotation(Quat::euler(20, 45, 10));
    gm->Transformation(3);
    seconds(1.3);
    EXPECT_GT(robot->transform().up().y, 0.999f);
    EXPECT_NEAR(yawOf(robot->transform()), yawOf(car->transform()), 1);
}

TEST_F(Transform_, TheButtonsAndKeysTurnTheRobotIntoTheCarAndBack) {
    ASSERT_TRUE(drive().click("Canvas/PlayerControls/RobotControls/ToCarButton"));
    EXPECT_EQ(gm->player_num, 2);
    seconds(1.6);
    ASSERT_TRUE(car->activeInHierarchy());
    ASSERT_TRUE(drive().click("DriveCanvas/ToRobotButton"));
    EXPECT_EQ(gm->player_num, 3);
    seconds(1.3);
    EXPECT_TRUE(robot->activeInHierarchy());
}

TEST_F(Transform_, CrocodileIsLockedUntilTheRewardedVideoAndThenBothWays) {
    place(robot, {-10, 0, 5}, 120);
    gm->Transformation(0);
    // Locked: only the unlock pop-up, which pauses the game.
    EXPECT_TRUE(shown("Canvas1/PopupUnlockSkill"));
    EXPECT_EQ(Time::timeScale(), 0);
    EXPECT_TRUE(robot->activeSelf());
    EXPECT_FALSE(gm->isTransforming);
    EXPECT_FALSE(gm->transformAnim->activeSelf());
    EXPECT_TRUE(shown("Canvas/PlayerControls/RobotControls"));
    for (int i = 0; i < 120 && !ads->isRewardedAvailable(); ++i) frames(1);
    ASSERT_TRUE(ads->isRewardedAvailable());
    ui->unlockNewSkill();
    seconds(2.5);  // the advert plays to its end
    ASSERT_EQ(get("UnlockSkill0"), 1);
    EXPECT_EQ(Time::timeScale(), 1);

    // The same button now turns the robot into the crocodile.
    Vec3 at = robot->transform().position();
    gm->Transformation(0);
    EXPECT_TRUE(gm->transformAnim->activeSelf());
    expectNear(gm->transformAnim->transform().position(), at);
    EXPECT_EQ(gm->activePlayer.get(), croc);
    expectControlsHidden();
    EXPECT_TRUE(ui->dummy[1]->gameObject().activeSelf());
    // During the wait the camera still follows the robot's target.
    EXPECT_EQ(followed(), robot->transform().child(0));
    seconds(1.3);
    EXPECT_TRUE(croc->activeInHierarchy());
    expectNear(croc->transform().position(), at, 0.3f);
    EXPECT_NEAR(yawOf(croc->transform()), 120, 0.5f);
    EXPECT_FALSE(gm->transformAnim->activeSelf());
    EXPECT_TRUE(shown("Canvas/CrocControls"));
    EXPECT_FALSE(shown("Canvas/PlayerControls/RobotControls"));
    EXPECT_TRUE(gm->joyStick->activeSelf());
    EXPECT_EQ(followed(), croc->transform().child(0));

    at = croc->transform().position();
    gm->Transformation(1);
    expectControlsHidden();
    EXPECT_FALSE(croc->activeSelf());
    EXPECT_TRUE(ui->dummy[0]->gameObject().activeSelf());
    seconds(1.3);
    EXPECT_TRUE(robot->activeInHierarchy());
    expectNear(robot->transform().position(), at, 0.3f);
    EXPECT_TRUE(shown("Canvas/PlayerControls/RobotControls"));
    EXPECT_FALSE(shown("Canvas/CrocControls"));
    EXPECT_EQ(followed(), robot->transform().child(0));
}

TEST_F(Transform_, APauseInTheMiddleHoldsTheChangeAndShowsThePauseScreen) {
    gm->Transformation(2);
    seconds(0.5);
    ASSERT_TRUE(drive().click("Canvas1/PauseButton"));
    EXPECT_TRUE(shown("Canvas1/PauseDialouge"));
    seconds(5);
    EXPECT_TRUE(gm->isTransforming);
    EXPECT_FALSE(car->activeSelf());
    expectControlsHidden();
    ASSERT_TRUE(drive().click("Canvas1/PauseDialouge/ResumeButton"));
    seconds(0.8);
    EXPECT_TRUE(gm->isTransforming);
    seconds(0.3);
    EXPECT_FALSE(gm->isTransforming);
    EXPECT_TRUE(car->activeInHierarchy());
}

TEST_F(Transform_, HealthLostAsTheCarStaysLostAsTheRobot) {
    gm->Transformation(2);
    seconds(1.6);
    gm->ReducePlayerHealth(30);
    gm->Transformation(3);
    seconds(1.3);
    EXPECT_FLOAT_EQ(gm->playerHealth, 70);
    EXPECT_FLOAT_EQ(obj("HUD/Bars/HealthBar")->getComponent<Slider>()->value(), 70);
    EXPECT_TRUE(robot->activeInHierarchy());
}

TEST_F(Transform_, NumbersOtherThanTheFourChangesDoNothing) {
    for (int n : {7, -1, 4}) {
        SCOPED_TRACE(n);
        gm->Transformation(n);
        EXPECT_FALSE(gm->isTransforming);
        EXPECT_EQ(gm->player_num, 0);
        EXPECT_TRUE(robot->activeSelf());
        EXPECT_TRUE(shown("Canvas/PlayerControls/RobotControls"));
        EXPECT_TRUE(shown("HUD"));
    }
}

}  // namespace
