// The robot form: twin-gun fire while the button is held, the swap for its
// wreck at zero health, footsteps.
#include "FightArena.h"
#include "combat/PlayerBulletMover.h"
#include "platform/audio/AudioSource.h"
#include "player/PlayerShootingControls.h"

using namespace engine;
using namespace fight_test;

namespace {

class FightGunfire : public FightArena {
protected:
    void SetUp() override {
        FightArena::SetUp();
        openArena();
        psc = robot->getComponent<PlayerShootingControls>();
        ASSERT_NE(psc, nullptr);
        frames(1);
    }
    // Bullets in flight (each carries a second mover on its tracer child).
    int bullets() { return rootsNamed("PlayerBullet"); }
    int rootsNamed(const std::string& n) {
        int k = 0;
        for (GameObject* r : eng().roots()) k += !r->isDestroyed() && r->name() == n ? 1 : 0;
        return k;
    }
    PlayerShootingControls* psc = nullptr;
};

}  // namespace

TEST_F(FightGunfire, ATapFiresOnePairAndAHoldOfPointEightSecondsThree) {
    psc->FireBullet(true);
    EXPECT_EQ(bullets(), 2);  // at once, on the press
    EXPECT_EQ(rootsNamed("MuzzleFlash"), 2);
    seconds(0.1);
    psc->FireBullet(false);
    seconds(0.6);
    EXPECT_EQ(bullets(), 2);
    EXPECT_EQ(rootsNamed("MuzzleFlash"), 2);
    seconds(0.4);  // the flashes last 1 s
    EXPECT_EQ(rootsNamed("MuzzleFlash"), 0);
    seconds(2);  // the bullets hit nothing and go after their lifetime
    EXPECT_EQ(bullets(), 0);

    psc->FireBullet(true);
    seconds(0.8);
    psc->FireBullet(false);
    EXPECT_EQ(bullets(), 6);
    seconds(1);
    EXPECT_EQ(bullets(), 6);
}

TEST_F(FightGunfire, AQuickReleaseAndPressNeverLeavesTwoSequencesFiring) {
    psc->FireBullet(true);
    seconds(0.1);
    psc->FireBullet(false);
    seconds(0.05);
    psc->FireBullet(true);  // a new pair at once, then every 0.3 s from here
    EXPECT_EQ(bullets(), 4);
    seconds(0.5);
    EXPECT_EQ(bullets(), 6);
    psc->FireBulletStop(false);  // stops the sequence, leaves the held state alone
    seconds(1);
    EXPECT_EQ(bullets(), 6);
    EXPECT_FALSE(psc->firing());
}

TEST_F(FightGunfire, PauseHoldsTheVolleysAndAHeldButtonResumes) {
    psc->FireBullet(true);
    Time::setTimeScale(0);
    frames(60);
    EXPECT_EQ(bullets(), 2);
    Time::setTimeScale(1);
    seconds(0.35);
    EXPECT_EQ(bullets(), 4);
    psc->FireBullet(false);
}

TEST_F(FightGunfire, BulletsFlyAlongTheMuzzles) {
    psc->FireBullet(true);
    psc->FireBullet(false);
    seconds(0.25);
    for (PlayerBulletMover* b : eng().findObjectsOfType<PlayerBulletMover>()) {
        Vec3 p = b->transform().position();
        EXPECT_GT(p.z, 10.0f);  // 80 units a second along the robot's facing (+z)
        EXPECT_NEAR(p.y, 1.5f, 0.2f);
    }
}

TEST_F(FightGunfire, HealthExactlyZeroSwapsTheRobotForItsWreckOnce) {
    robot->transform().setPosition({5, 0, 5});
    frames(2);
    Vec3 at = robot->transform().position();
    gm->playerHealth = 0;
    frames(1);
    EXPECT_FALSE(robot->activeSelf());
    EXPECT_EQ(rootsNamed("RobotWreck"), 1);
    GameObject* wreck = nullptr;
    for (GameObject* r : eng().roots())
        if (r->name() == "RobotWreck") wreck = r;
    ASSERT_NE(wreck, nullptr);
    EXPECT_LT(Vec3::distance(wreck->transform().position(), at), 0.01f);
    frames(30);
    EXPECT_EQ(rootsNamed("RobotWreck"), 1);
}

TEST_F(FightGunfire, DeactivationEndsFiringAndTheNextPressResumes) {
    psc->FireBullet(true);
    robot->setActive(false);
    seconds(1);
    EXPECT_EQ(bullets(), 2);
    robot->setActive(true);
    seconds(1);
    EXPECT_EQ(bullets(), 2);  // nothing resumes by itself
    psc->FireBullet(true);
    EXPECT_EQ(bullets(), 4);
    psc->FireBullet(false);
}

TEST_F(FightGunfire, FootfallsPlayTheirClipsAndSkillsSilenceThem) {
    auto* feet = robot->getComponent<AudioSource>();
    psc->RightFoot();
    psc->LeftFoot();
    ASSERT_EQ(feet->oneShots().size(), 2u);
    psc->MuteAudio();
    EXPECT_TRUE(feet->mute);
    psc->UnMute();
    EXPECT_FALSE(feet->mute);
}
