// The crocodile form in the gameplay scene: its gun and missiles on the held
// buttons of its own control set, walking under its own joystick, and the
// sweep, flame and charge with their timings. Nothing of it needs energy.
#include <set>

#include "GameTestSupport.h"
#include "platform/input/VirtualInput.h"
#include "platform/input/WidgetDriver.h"
#include "platform/physics/BoxCollider.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "actors/EnemyFireGroundedRobot.h"
#include "actors/EnemyRobotShooter.h"
#include "player/CrocShootingControls.h"
#include "player/ShakeObject.h"

using namespace engine;
using game_tests::GameTest;

namespace {

class CrocForm : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        set(progress::kCurrentLevel, 3);
        set("UnlockSkill0", 1);
        openGamePlay();
        frames(1);
        // In the street along x = -22.5, past its crate: clear for a good way north.
        gm->robotPlayer->transform().setPositionAndRotation({-22.5f, 0, -4}, Quat{});
        gm->Transformation(0);
        seconds(1.3);
        croc = gm->crocPlayer.get();
        ASSERT_TRUE(croc->activeInHierarchy());
        controls = croc->getComponent<CrocShootingControls>();
        ASSERT_NE(controls, nullptr);
        ui->powerBar->setValue(0);  // the crocodile never needs energy
    }
    WidgetDriver drive() { return WidgetDriver(eng()); }
    int flashes() { return countNamed("MuzzleFlash"); }
    // Runs `secs` of frames and returns the game times, counted from now, of
    // the frames in which new muzzle flashes appeared (one volley each).
    std::vector<double> volleysDuring(double secs) {
        std::vector<double> at;
        const double from = Time::time();
        auto seen = [&] {
            for (GameObject* r : eng().roots())
                if (r->name() == "MuzzleFlash" && !known.count(r->handle().key())) return known.insert(r->handle().key()), true;
            return false;
        };
        while (seen()) {}
        for (int i = 0; i < int(secs * 60 + 0.5); ++i) {
            frames(1);
            bool fresh = false;
            while (seen()) fresh = true;
            if (fresh) at.push_back(Time::time() - from);
        }
        return at;
    }
    // The volleys of a held button come one rate apart, each on the first frame after it.
    static void expectEvery(const std::vector<double>& at, double rate) {
        double last = 0;
        for (double t : at) {
            EXPECT_GE(t - last, rate - 1e-6);
            EXPECT_LT(t - last, rate + 1.0 / 30);
            last = t;
        }
    }
    std::set<uint64_t> known;
    bool shellsShown() {
        bool all = true;
        for (auto& s : controls->bullet_shells) all &= s->activeSelf();
        return all;
    }
    GameObject* croc = nullptr;
    CrocShootingControls* controls = nullptr;
};

TEST_F(CrocForm, AHeldGunFiresAtOnceThenEveryPointFourSecondsWithTheShellsShown) {
    EXPECT_FALSE(shellsShown());
    ASSERT_TRUE(drive().press("Canvas/CrocControls/FireButton"));
    EXPECT_EQ(flashes(), 2);  // the first volley in the frame of the press
    EXPECT_TRUE(shellsShown());
    std::vector<double> at = volleysDuring(1.3);
    ASSERT_EQ(at.size(), 3u);
    expectEvery(at, 0.4);
    EXPECT_TRUE(shellsShown());
    ASSERT_TRUE(drive().release());
    EXPECT_FALSE(shellsShown());
    EXPECT_TRUE(volleysDuring(1).empty());
}

TEST_F(CrocForm, MissilesEveryOneSecondAndTheirShakeWinsWhenBothFireTogether) {
    ShakeObject* shake = obj("Main Camera")->getComponent<ShakeObject>();
    VirtualInput::pressButton("FireBullets");
    VirtualInput::pressButton("FireMissile");
    frames(1);
    EXPECT_EQ(flashes(), 4);  // both weapons in one frame
    EXPECT_FLOAT_EQ(shake->shakeAmount, 0.25f);
    VirtualInput::releaseButton("FireBullets");
    std::vector<double> at = volleysDuring(2.1);
    ASSERT_EQ(at.size(), 2u);
    expectEvery(at, 1.0);
    VirtualInput::releaseButton("FireMissile");
    // The gun alone shakes less.
    VirtualInput::pressButton("FireBullets");
    frames(1);
    EXPECT_FLOAT_EQ(shake->shakeAmount, 0.1f);
    VirtualInput::releaseButton("FireBullets");
}

TEST_F(CrocForm, TheJoystickWalksItAtItsSpeedAndTurnsItThirtyDegreesASecond) {
    struct Case {
        const char* name;
        Vec2 stick;
        float walk;     // the animation float "Walk" with speed 100
        float forward;  // metres along its facing in 0.25 s
        float turn;     // degrees in 0.25 s
        float startZ;   // along the clear street
    } cases[] = {
        {"full forward", {0, 1}, 100, 25, 0, -4},
        {"full back", {0, -1}, -100, -25, 0, 28},
        {"full right", {1, 0}, 0, 0, 7.5f, 10},
    };
    controls->speed = 100;  // the default; the scene's crocodile is slower
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        croc->transform().setPositionAndRotation({-22.5f, 0.05f, c.startZ}, Quat{});
        frames(2);
        ASSERT_TRUE(drive().dragJoystick("Canvas/CrocControls/JoyStick/Joystick", c.stick));
        Vec3 from = croc->transform().position();
        float yaw = croc->transform().eulerAngles().y;
        frames(15);
        Vec3 d = croc->transform().position() - from;
        EXPECT_NEAR(d.z, c.forward, 1.0f);
        EXPECT_NEAR(std::remainder(croc->transform().eulerAngles().y - yaw, 360.0f), c.turn, 0.3f);
        EXPECT_NEAR(croc->getComponent<Animator>()->getFloat("Walk"), c.walk, 0.5f);
        ASSERT_TRUE(drive().release());
    }
}

TEST_F(CrocForm, NoSecondSweepForTenSeconds) {
    GameObject* button = obj("Canvas/CrocControls/SweepButton");
    Image* overlay = button->transform().child(1)->gameObject().getComponent<Image>();
    ASSERT_TRUE(drive().click("Canvas/CrocControls/SweepButton"));
    EXPECT_TRUE(controls->sweeptimer);
    EXPECT_FALSE(button->getComponent<Button>()->interactable);
    EXPECT_TRUE(overlay->gameObject().activeSelf());
    EXPECT_EQ(countNamed("CrocSweep"), 1);
    // The sweep's effect stands where the crocodile swept and lasts 4 s.
    seconds(3.9);
    EXPECT_EQ(countNamed("CrocSweep"), 1);
    EXPECT_FALSE(drive().click("Canvas/CrocControls/SweepButton"));  // not interactable
    seconds(0.2);
    EXPECT_EQ(countNamed("CrocSweep"), 0);
    seconds(5.7);
    EXPECT_FALSE(button->getComponent<Button>()->interactable);
    EXPECT_NEAR(overlay->fillAmount(), 0.99f, 0.01f);
    seconds(0.3);
    EXPECT_TRUE(button->getComponent<Button>()->interactable);
    EXPECT_FALSE(overlay->gameObject().activeSelf());
    EXPECT_EQ(overlay->fillAmount(), 0);
    EXPECT_FALSE(controls->sweeptimer);
    EXPECT_TRUE(drive().click("Canvas/CrocControls/SweepButton"));
}

TEST_F(CrocForm, FlameAndChargeSwitchTheirEffectsOnAndOffOnTime) {
    GameObject* flame = controls->flame.get();
    GameObject* charge = controls->charge.get();
    Collider* box = croc->getComponent<BoxCollider>();
    ASSERT_TRUE(drive().click("Canvas/CrocControls/FlameButton"));
    seconds(1.45);
    EXPECT_FALSE(flame->activeSelf());
    seconds(0.1);
    EXPECT_TRUE(flame->activeSelf());  // 1.5 s after the press
    seconds(1.15);
    EXPECT_TRUE(flame->activeSelf());
    seconds(0.1);
    EXPECT_FALSE(flame->activeSelf());  // and 1.25 s later off

    ASSERT_TRUE(drive().click("Canvas/CrocControls/ChargeButton"));
    EXPECT_FALSE(box->enabled());
    EXPECT_FALSE(charge->activeSelf());
    seconds(0.6);  // the charge animation's ChargeDamage event
    EXPECT_TRUE(charge->activeSelf());
    EXPECT_FALSE(box->enabled());
    seconds(1.3);
    EXPECT_FALSE(charge->activeSelf());
    EXPECT_TRUE(box->enabled());
    EXPECT_FLOAT_EQ(ui->powerBar->value(), 0);  // none of it spent energy
}

TEST_F(CrocForm, ASweepEndsARunningFlameOneSecondAfterItsPress) {
    GameObject* flame = controls->flame.get();
    controls->Flame();
    seconds(1.6);
    ASSERT_TRUE(flame->activeSelf());
    controls->Sweep();
    seconds(0.95);
    EXPECT_TRUE(flame->activeSelf());
    seconds(0.1);
    EXPECT_FALSE(flame->activeSelf());
}

TEST_F(CrocForm, ItsAttacksHurtAnEnemyRobotInReach) {
    struct Case {
        const char* name;
        const char* button;
        double wait;  // until the attack's effect is on
        Vec3 enemyAt;  // from the crocodile
    } cases[] = {
        {"flame", "FlameButton", 1.6, {0, 0, 8}},
        {"sweep", "SweepButton", 0.2, {4, 0, -2}},
        {"charge", "ChargeButton", 0.7, {2.5f, 0, 3}},
    };
    GameObject* tpl = eng().scenes().loadTemplate("enemy_light");
    ASSERT_NE(tpl, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        croc->transform().setPositionAndRotation({-22.5f, 0.05f, 10}, Quat{});
        frames(1);
        Ref<GameObject> e = instantiate(*tpl, croc->transform().position() + c.enemyAt, Quat{});
        frames(1);
        // It has noticed the crocodile (only then does it take damage), and
        // lives through the attack.
        e->getComponent<EnemyRobotShooter>()->onTriggerEnter(*croc->getComponent<BoxCollider>());
        Ref<EnemyFireGroundedRobot> health = e->getComponent<EnemyFireGroundedRobot>();
        health->enemyHealth = 1e6f;
        ASSERT_TRUE(drive().click("Canvas/CrocControls/" + std::string(c.button)));
        seconds(c.wait);
        ASSERT_TRUE(health);
        EXPECT_LT(health->enemyHealth, 1e6f);
        if (e) eng().destroy(e.get());
        seconds(4.5);  // the effects are over
    }
}

}  // namespace
