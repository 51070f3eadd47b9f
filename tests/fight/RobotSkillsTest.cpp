// The robot's melee skills: unlocks, energy, the 3.5 s button lock, the
// cooldown overlays, the stomp and crouching blasts and the hit volumes.
#include "FightArena.h"
#include "actors/EnemyFireGroundedRobot.h"
#include "actors/EnemyRobotShooter.h"
#include "combat/CombatDamage.h"
#include "platform/Log.h"
#include "platform/anim/Animator.h"
#include "player/PlayerShootingControls.h"
#include "player/ShakeObject.h"

using namespace engine;
using namespace fight_test;

namespace {

// The tests call the skill methods directly, in the order a skill would use them: the Anim methods
// check the unlock and energy, take the cost and lock the buttons, while the damage, collider and
// effect methods do the later work without those checks. open() must come first, because it finds
// psc and runs one frame before anything is called.
class FightSkills : public FightArena {
protected:
    void open(json extra = json::array()) {
        openArena({0, 0, 0}, extra);
        psc = robot->getComponent<PlayerShootingControls>();
        ASSERT_NE(psc, nullptr);
        frames(1);
    }
    Button* btn(const char* name) { return ui_(name)->getComponent<Button>(); }
    Image* img(const char* name) { return ui_(name)->getComponent<Image>(); }
    int toasts() const { return static_cast<int>(android->toastsShown().size()); }
    // Enemy `name`, made to have noticed the player (only then can it be hurt).
    EnemyFireGroundedRobot* noticed(const char* name) {
        GameObject* e = eng().find(name);
        e->getComponent<EnemyRobotShooter>()->isTarget = true;
        return e->getComponent<EnemyFireGroundedRobot>();
    }
    PlayerShootingControls* psc = nullptr;
};

}  // namespace

// Each skill is tried at its threshold and just below it. Stomp takes 2, kick and whack take 1,
// while crouching needs 1 but spends nothing: at 1 it runs and leaves 1. A refused skill leaves
// the energy untouched and shows one toast.
TEST_F(FightSkills, EnergyThresholdsAndCosts) {
    // Set once, ahead of the loop: the kick and crouch rows rely on both unlocks outlasting the
    // engine resets, or they would open the pop-up instead.
    progress::setInt("UnlockSkill1", 1);
    progress::setInt("UnlockSkill2", 1);
    struct Case { const char* skill; float energy; bool runs; float left; } cases[] = {
        {"StompAnim", 2, true, 0}, {"StompAnim", 1.9f, false, 1.9f},
        {"KickAnim", 1, true, 0}, {"KickAnim", 0.5f, false, 0.5f},
        {"WhackAnim", 1, true, 0}, {"WhackAnim", 0, false, 0},
        {"Crouching", 1, true, 1}, {"Crouching", 0.9f, false, 0.9f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.skill) + " at " + std::to_string(c.energy));
        engine_.reset();
        // A new bridge for each case starts the toast count at zero, so toasts() sees this case's
        // messages alone.
        android = std::make_shared<HostAndroidBridge>();
        Services::setAndroid(android);
        FightTest::SetUp();
        eng().createObject("AdManager")->addComponent<AdManager>();
        open();
        setEnergy(c.energy);
        Animator* a = robot->getComponent<Animator>();
        psc->callMethod(c.skill);
        EXPECT_FLOAT_EQ(energy(), c.left);
        EXPECT_EQ(toasts(), c.runs ? 0 : 1);
        EXPECT_EQ(ui_("TapTap")->activeSelf(), !c.runs);
        EXPECT_EQ(a->getLayerWeight(1), c.runs ? 1.0f : 0.0f);
        EXPECT_EQ(btn("Transformation")->interactable, !c.runs);  // locked only when the skill runs
        if (!c.runs) {
            EXPECT_EQ(android->toastsShown().back(), "Not enough energy to cast skills");
        }
    }
}

// The unlock is tested before the energy, so a locked kick at 0 energy gives the pop-up and no
// toast. The stored id tells which skill was asked for, 1 for kick and 2 for crouching. Neither
// call spends energy or starts the button lock.
TEST_F(FightSkills, LockedKickAndCrouchOpenTheUnlockPopUpWhateverTheEnergy) {
    open();
    setEnergy(0);
    psc->KickAnim();
    EXPECT_EQ(progress::getInt(progress::kIdUnlock), 1);
    EXPECT_EQ(Time::timeScale(), 0);  // the pop-up pauses the game
    EXPECT_EQ(toasts(), 0);
    EXPECT_FALSE(ui_("TapTap")->activeSelf());
    // The first pop-up left the time scale at 0, so it is put back before the second skill is
    // tried.
    Time::setTimeScale(1);
    setEnergy(20);
    psc->Crouching();
    EXPECT_EQ(progress::getInt(progress::kIdUnlock), 2);
    EXPECT_FLOAT_EQ(energy(), 20);
    EXPECT_TRUE(btn("Kick")->interactable);
}

TEST_F(FightSkills, TheLockHoldsEveryOtherSkillAndBothTransformationButtonsForThreeAndAHalfSeconds) {
    open();
    psc->WhackAnim();
    for (const char* b : {"Whack", "Kick", "Stomp", "Crouching", "Transformation", "Car"})
        EXPECT_FALSE(btn(b)->interactable) << b;
    EXPECT_FALSE(img("Whack")->raycastTarget);
    EXPECT_FALSE(img("Transformation")->raycastTarget);
    EXPECT_EQ(img("Whack")->color, Color::red());
    // A press on another skill during the lock does nothing.
    EXPECT_FALSE(btn("Stomp")->click());
    // Whack took 1 from the starting 20. Had the stomp click got through, 2 more would be gone and
    // 17 left.
    EXPECT_FLOAT_EQ(energy(), 19);
    // The two waits bracket the end of the lock: still held at 3.4 s, released by 3.55 s.
    seconds(3.4);
    EXPECT_FALSE(btn("Car")->interactable);
    seconds(0.15);
    for (const char* b : {"Whack", "Kick", "Stomp", "Crouching", "Transformation", "Car"})
        EXPECT_TRUE(btn(b)->interactable) << b;
    EXPECT_TRUE(img("Whack")->raycastTarget);
    EXPECT_EQ(img("Transformation")->color, Color::white());
}

// Two timers run from the same press. At 1 s the overlay is half filled, by 2.1 s it is hidden and
// reset to 0, and the button becomes usable only by 3.6 s, once the separate lock has ended.
TEST_F(FightSkills, StompOverlayFillsInTwoSecondsWhileTheButtonStaysLockedToThreeAndAHalf) {
    open();
    psc->StompAnim();
    GameObject* overlay = ui_("Stomp/Cooldown");
    EXPECT_TRUE(overlay->activeSelf());
    EXPECT_TRUE(psc->stomp);
    seconds(1);
    EXPECT_NEAR(overlay->getComponent<Image>()->fillAmount(), 0.5f, 0.02f);
    seconds(1.1);
    EXPECT_FALSE(psc->stomp);
    EXPECT_FALSE(overlay->activeSelf());
    EXPECT_EQ(overlay->getComponent<Image>()->fillAmount(), 0.0f);
    EXPECT_FALSE(img("Stomp")->raycastTarget);  // untouchable until the lock ends
    seconds(1.5);
    EXPECT_TRUE(img("Stomp")->raycastTarget);
    EXPECT_TRUE(btn("Stomp")->interactable);
}

TEST_F(FightSkills, StompBlastHitsEveryColliderReachingIntoTheSphereAroundTheRobot) {
    // A light robot (60 health, two colliders: body "Enemy", head "RobotEnemy")
    // whose centre lies 20.5 units away: its body reaches into the sphere.
    open(json::array({enemyAt("light", {20.5f, 0, 0}, "Near"), enemyAt("heavy", {0, 0, 24}, "Far"),
                      enemyAt("light", {-10, 0, 0}, "Unaware")}));
    EnemyFireGroundedRobot* nearH = noticed("Near");
    EnemyFireGroundedRobot* farH = noticed("Far");
    EnemyFireGroundedRobot* unaware = eng().find("Unaware")->getComponent<EnemyFireGroundedRobot>();
    // One blow takes 1000, so the usual 60 health would not show how many landed. A single blow
    // leaves 4000; a second one, on the head, would leave 3000.
    nearH->enemyHealth = 5000;  // survive to count the blows
    LogCapture log;
    psc->StompDamage();
    EXPECT_FLOAT_EQ(nearH->enemyHealth, 4000);  // only the body reaches in; the head is above the sphere's edge
    EXPECT_FLOAT_EQ(farH->enemyHealth, 150);
    // At 10 units it stands well inside the blast, so distance is not what spares it.
    EXPECT_FLOAT_EQ(unaware->enemyHealth, 60);  // it has noticed no one
    // The shock effect at the anchor's x and z, at height 29, for 1.5 s; the camera shakes.
    bool logged = false;
    for (const LogLine& l : log.lines()) logged |= l.text.find("29") != std::string::npos;
    EXPECT_TRUE(logged);
    auto* shake = eng().find("Main Camera")->getComponent<ShakeObject>();
    EXPECT_FLOAT_EQ(shake->shakeAmount, 2);
    EXPECT_FLOAT_EQ(shake->shakeTimer, 0.5f);
}

// Damage is dealt per collider, not per enemy. At 5 units both colliders lie inside either blast,
// so each blast takes 2 x 1000: 10000, then 8000, then 6000.
TEST_F(FightSkills, BlastsHurtATwoColliderTargetTwice) {
    open(json::array({enemyAt("heavy", {5, 0, 0}, "Tough")}));
    EnemyFireGroundedRobot* h = noticed("Tough");
    h->enemyHealth = 10000;
    psc->StompDamage();
    EXPECT_FLOAT_EQ(h->enemyHealth, 8000);
    psc->CrouchingEffect();
    EXPECT_FLOAT_EQ(h->enemyHealth, 6000);
}

// KickAnim shows the effects but leaves the hit volume off; KickCollider switches it on, and
// KickEffect starts the timed ending. That ending falls between 1.0 and 1.15 s later and also
// hides the second effect and drops the animation layer's weight to 0. WhackEffect switches its
// volume on itself and ends it between 1.7 and 1.8 s later.
TEST_F(FightSkills, KickAndWhackSwitchTheirHitVolumesOnAndOff) {
    progress::setInt("UnlockSkill1", 1);
    open();
    GameObject* kick = robot->transform().find("KickCollider")->gameObject().isDestroyed() ? nullptr
                       : &robot->transform().find("KickCollider")->gameObject();
    ASSERT_NE(kick, nullptr);
    psc->KickAnim();
    EXPECT_TRUE(robot->transform().find("KickEffect")->gameObject().activeSelf());
    EXPECT_TRUE(robot->transform().find("KickEffect2")->gameObject().activeSelf());
    EXPECT_FALSE(kick->activeSelf());
    psc->KickCollider();
    EXPECT_TRUE(kick->activeSelf());
    LogCapture log;
    psc->KickEffect();
    seconds(1.0);
    EXPECT_TRUE(kick->activeSelf());
    seconds(0.15);
    EXPECT_FALSE(kick->activeSelf());
    EXPECT_FALSE(robot->transform().find("KickEffect2")->gameObject().activeSelf());
    EXPECT_TRUE(log.contains("Stop Kick"));
    EXPECT_EQ(robot->getComponent<Animator>()->getLayerWeight(1), 0.0f);

    GameObject* whack = &robot->transform().find("WhackCollider")->gameObject();
    psc->WhackEffect();
    EXPECT_TRUE(whack->activeSelf());
    seconds(1.7);
    EXPECT_TRUE(whack->activeSelf());
    seconds(0.1);
    EXPECT_FALSE(whack->activeSelf());
}

// Four seconds outlast both the whack's ending, under 1.8 s, and the 3.5 s lock, yet neither takes
// effect on an inactive robot. The volume is checked by its own active flag, which stays true
// beneath an inactive parent.
TEST_F(FightSkills, DeactivatingTheRobotCancelsPendingEndingsAndKeepsTheLock) {
    open();
    psc->WhackAnim();
    psc->WhackEffect();
    robot->setActive(false);
    seconds(4);
    EXPECT_TRUE(robot->transform().find("WhackCollider")->gameObject().activeSelf());
    EXPECT_FALSE(btn("Kick")->interactable);
}
