// Projectiles through the real templates and physics: what each one hurts,
// by how much, and how it ends.
#include "FightArena.h"
#include "actors/EnemyFireGroundedRobot.h"
#include "actors/EnemyRobotShooter.h"
#include "combat/EnemyMissileMover.h"
#include "combat/MissileMover.h"
#include "combat/PlayerBulletMover.h"
#include "platform/physics/ParticleSystem.h"
#include "platform/physics/Rigidbody.h"

using namespace engine;
using namespace fight_test;

namespace {

// The robot at the origin is the player's target. Results are read from gm->playerHealth, which
// starts at 100, from an enemy's own health, and from the names of the root objects a shot leaves
// behind.
class FightProjectiles : public FightArena {
protected:
    void open(json extra = json::array()) {
        // The robot stands at the origin facing +z; targets are placed around it.
        openArena({0, 0, 0}, extra);
        frames(1);
    }
    // A copy of `templ` at `from`, facing `toward`.
    GameObject* fire(const char* templ, Vec3 from, Vec3 toward) {
        GameObject* t = eng().scenes().loadTemplate(templ);
        EXPECT_NE(t, nullptr) << templ;
        // The two points must differ, since their difference alone gives the flight direction.
        Quat facing = Quat::lookRotation((toward - from).normalized());
        // The raw pointer is good only until the shot ends; tests that look at it later hold it in
        // a Ref, which turns false once the object is destroyed.
        return instantiate(*t, from, facing);
    }
    int rootsNamed(const std::string& n) {
        int k = 0;
        // Destroyed objects can still be in the root list, so they are left out of the count.
        for (GameObject* r : eng().roots()) k += !r->isDestroyed() && r->name() == n ? 1 : 0;
        return k;
    }
    // Needs a living enemy of that name, because the result of find is used unchecked; a kill is
    // therefore tested with find itself.
    EnemyFireGroundedRobot* enemy(const char* name) { return eng().find(name)->getComponent<EnemyFireGroundedRobot>(); }
    // The box is 6 wide in x and y but 1 deep in z. Shots along +x at a wall centred on x = 30
    // thus meet its face at 27, three units from their start at 24.
    static json wall(Vec3 at, const char* tag = "Untagged", bool trigger = false) {
        return {{"name", std::string("Wall-") + tag}, {"tag", tag}, {"position", {at.x, at.y, at.z}},
                {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {6, 6, 1}}, {"isTrigger", trigger}}}}}}};
    }
};

}  // namespace

TEST_F(FightProjectiles, BulletEndsAtAWallOrAfterItsLifetime) {
    open(json::array({wall({30, 1.5f, 0})}));
    Ref<GameObject> atWall = fire("bullet_player", {24, 1.5f, 0}, {30, 1.5f, 0});
    Ref<GameObject> intoSky = fire("bullet_player", {-5, 1.5f, 0}, {-10, 1.5f, 0});
    seconds(0.3);
    EXPECT_FALSE(atWall);
    EXPECT_TRUE(intoSky);
    EXPECT_FLOAT_EQ(gm->playerHealth, 100);
    // 0.3 + 1.65 = 1.95 s of flight, just short of the lifetime; the next 0.1 s passes it.
    seconds(1.65);  // Lifetime 2 in the template
    EXPECT_TRUE(intoSky);
    seconds(0.1);
    EXPECT_FALSE(intoSky);

    GameObject* quick = fire("bullet_player", {-5, 1.5f, 0}, {-10, 1.5f, 0});
    // Set before the copy has run a frame, so its first frame already sees the zero.
    quick->getComponent<PlayerBulletMover>()->Lifetime = 0;
    Ref<GameObject> q = quick;
    frames(1);
    EXPECT_FALSE(q);  // gone at the end of its first frame
}

TEST_F(FightProjectiles, BulletsSparkWhereTheyStrikeRaiseDustOnTheGroundAndLeaveNothingInTheAir) {
    open(json::array({wall({30, 1.5f, 0})}));
    fire("bullet_player", {24, 1.5f, 0}, {30, 1.5f, 0});
    // Slants down to the ground at z = 12, about 3.6 units away and clear of the wall.
    fire("bullet_player", {10, 3, 10}, {10, 0, 12});
    Ref<GameObject> intoSky = fire("bullet_player", {-5, 1.5f, 0}, {-10, 1.5f, 0});
    seconds(0.1);
    ASSERT_EQ(rootsNamed("BulletHit"), 1);
    ASSERT_EQ(rootsNamed("BulletDust"), 1);
    for (GameObject* r : eng().roots()) {
        if (r->isDestroyed()) continue;
        if (r->name() == "BulletHit") {
            // At the wall's face, spraying back out of it toward the shooter.
            EXPECT_NEAR(r->transform().position().x, 27, 0.3f);
            EXPECT_LT(r->transform().forward().x, -0.9f);
            EXPECT_GT(r->getComponent<ParticleSystem>()->particleCount(), 0);
        } else if (r->name() == "BulletDust") {
            EXPECT_NEAR(r->transform().position().y, 0, 0.3f);
            // Dust rises along the ground's normal, not back along the shot: the reversed path
            // would give only 3 / 3.6 = 0.83 here.
            EXPECT_GT(r->transform().forward().y, 0.9f);
            EXPECT_GT(r->getComponent<ParticleSystem>()->particleCount(), 0);
        }
    }
    // The shot that met nothing runs out and leaves no mark; the marks go.
    seconds(2);
    EXPECT_FALSE(intoSky);
    EXPECT_EQ(rootsNamed("BulletHit"), 0);
    EXPECT_EQ(rootsNamed("BulletDust"), 0);
}

TEST_F(FightProjectiles, BulletsHurtOnlyRobotsThatHaveNoticedSomeone) {
    open(json::array({enemyAt("light", {20, 0, 40}, "Unaware"), enemyAt("light", {-20, 0, 40}, "Aware")}));
    // This flag is the only difference between the two robots apart from their place, so it alone
    // decides who loses health.
    eng().find("Aware")->getComponent<EnemyRobotShooter>()->isTarget = true;
    for (const char* n : {"Unaware", "Aware"}) {
        Vec3 at = eng().find(n)->transform().position();
        fire("bullet_player", at + Vec3{0, 1.2f, -8}, at + Vec3{0, 1.2f, 0});
    }
    seconds(0.3);
    EXPECT_FLOAT_EQ(enemy("Unaware")->enemyHealth, 60);
    EXPECT_FLOAT_EQ(enemy("Unaware")->healthSlider->value(), 60);
    EXPECT_FLOAT_EQ(enemy("Aware")->enemyHealth, 50);
    EXPECT_FLOAT_EQ(enemy("Aware")->healthSlider->value(), 50);
    // The shot at the unaware robot is spent too, although it took nothing.
    EXPECT_EQ(eng().findObjectsOfType<PlayerBulletMover>().size(), 0u);  // both ended at the hit
}

TEST_F(FightProjectiles, APlayerBulletStrikingThePlayerHurtsByEnemyDamage) {
    open();
    fire("bullet_player", {0, 1.2f, 8}, {0, 1.2f, 0});
    seconds(0.3);
    // Half a point, where a robot that has noticed someone loses 10 to the same bullet.
    EXPECT_FLOAT_EQ(gm->playerHealth, 99.5f);
}

TEST_F(FightProjectiles, MissilesDealAThousandToRobotsWhateverTheirDamage) {
    open(json::array({enemyAt("heavy", {0, 0, 40}, "Heavy")}));
    eng().find("Heavy")->getComponent<EnemyRobotShooter>()->isTarget = true;
    GameObject* m = fire("missile_player", {0, 1.2f, 30}, {0, 1.2f, 40});
    // Were this field used on robots, the heavy one would survive with 150 - 3 = 147.
    m->getComponent<MissileMover>()->damage = 3;
    Ref<GameObject> ref = m;
    seconds(0.5);
    EXPECT_FALSE(ref);
    EXPECT_FALSE(eng().find("Heavy"));  // 150 health: killed
    EXPECT_EQ(rootsNamed("MissileHit"), 1);
    seconds(1.0);
    EXPECT_EQ(rootsNamed("MissileHit"), 0);  // the impact effect lives 1 s

    // The same missile at the player hurts by its damage.
    GameObject* m2 = fire("missile_player", {0, 1.2f, 8}, {0, 1.2f, 0});
    m2->getComponent<MissileMover>()->damage = 3;
    seconds(0.3);
    EXPECT_FLOAT_EQ(gm->playerHealth, 97);
}

TEST_F(FightProjectiles, AMissileEnteringAPlayerTriggerHurtsNoOneButStillEnds) {
    // Tagged as the player but a trigger, and 30 units from the robot, so a loss of health could
    // come only from the tag.
    open(json::array({wall({30, 1.5f, 0}, "Player", true)}));
    Ref<GameObject> m = fire("missile_player", {24, 1.5f, 0}, {30, 1.5f, 0});
    seconds(0.3);
    EXPECT_FALSE(m);
    EXPECT_FLOAT_EQ(gm->playerHealth, 100);
    EXPECT_EQ(rootsNamed("MissileHit"), 1);
}

TEST_F(FightProjectiles, EnemyRocketsHurtOnlyThePlayer) {
    open(json::array({enemyAt("light", {0, 0, 40}, "Target")}));
    // Without this the robot's unchanged 60 could be put down to its not having noticed anyone,
    // instead of to the kind of shot.
    eng().find("Target")->getComponent<EnemyRobotShooter>()->isTarget = true;
    fire("missile_enemy", {0, 1.2f, 32}, {0, 1.2f, 40});
    fire("missile_enemy", {0, 1.2f, 8}, {0, 1.2f, 0});
    seconds(0.5);
    EXPECT_FLOAT_EQ(enemy("Target")->enemyHealth, 60);
    EXPECT_FLOAT_EQ(gm->playerHealth, 90);
    EXPECT_EQ(eng().findObjectsOfType<EnemyMissileMover>().size(), 0u);
}

TEST_F(FightProjectiles, EnemyShotsAreSwitchedOffAtTheirFirstTouch) {
    open(json::array({wall({30, 1.5f, 0})}));
    auto shoot = [&](Vec3 from, Vec3 to) {
        GameObject* s = fire("bullet_enemy_light", from, to);
        // The test gives the speed itself: at 40 units a second the 10 units to the robot take at
        // most 0.25 s, within the 0.4 s waited.
        s->getComponent<Rigidbody>()->setVelocity((to - from).normalized() * 40);
        return Ref<GameObject>(s);
    };
    Ref<GameObject> body = shoot({0, 1.5f, 10}, {0, 1.5f, 0});
    seconds(0.4);
    EXPECT_FLOAT_EQ(gm->playerHealth, 99.9f);
    // The Ref stays true because switching off keeps the object alive, so activeSelf can still be
    // read.
    ASSERT_TRUE(body);  // deactivated, not destroyed
    EXPECT_FALSE(body->activeSelf());

    Ref<GameObject> head = shoot({0, 2.35f, 10}, {0, 2.35f, 0});
    seconds(0.4);
    // A head shot costs the same 0.1 as a body shot; the tolerance takes up the float rounding of
    // repeated subtraction.
    EXPECT_NEAR(gm->playerHealth, 99.8f, 1e-4f);
    EXPECT_FALSE(head->activeSelf());

    Ref<GameObject> wallShot = shoot({24, 1.5f, 0}, {30, 1.5f, 0});
    seconds(0.3);
    EXPECT_FALSE(wallShot->activeSelf());
    EXPECT_NEAR(gm->playerHealth, 99.8f, 1e-4f);
    // The wall shot, fired last, is now 0.3 + 1.3 = 1.6 s old and the body shot 2.4 s, so being
    // inactive does not stop the clearing.
    seconds(1.3);  // the switched-off shots are still cleared 1.5 s after they were fired
    EXPECT_FALSE(body);
    EXPECT_FALSE(wallShot);
}
