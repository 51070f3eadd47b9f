// Melee hit volumes, crush volumes and short-lived enemy shot effects.
#include "FightArena.h"
#include "actors/EnemyFireGroundedRobot.h"
#include "actors/EnemyRobotShooter.h"
#include "combat/CombatDamage.h"
#include "platform/physics/Rigidbody.h"

using namespace engine;
using namespace fight_test;

namespace {

class FightHitVolumes : public FightArena {
protected:
    void open(json extra = json::array()) {
        openArena({0, 0, -40}, extra);
        frames(1);
    }
    // A hit volume like the robot's kick: a trigger box on a kinematic body, facing +x.
    GameObject* volume(float damage, Vec3 at) {
        GameObject* v = spawn({{"name", "Volume"}, {"position", {at.x, at.y, at.z}}, {"rotation", {0, 90, 0}},
                               {"components",
                                {{{"type", "BoxCollider"}, {"fields", {{"size", {1, 1, 1}}, {"isTrigger", true}}}},
                                 {{"type", "Rigidbody"}, {"fields", {{"isKinematic", true}}}},
                                 {{"type", "CombatDamage"}, {"fields", {{"damage", damage}}}}}}});
        return v;
    }
    // Moves the volume into `p` and out again: one new contact.
    void touch(GameObject* v, Vec3 p) {
        v->transform().setPosition(p);
        steps(2);
        v->transform().setPosition({p.x, p.y + 30, p.z});
        steps(2);
    }
    EnemyFireGroundedRobot* noticed(const char* name) {
        GameObject* e = eng().find(name);
        e->getComponent<EnemyRobotShooter>()->isTarget = true;
        return e->getComponent<EnemyFireGroundedRobot>();
    }
};

}  // namespace

TEST_F(FightHitVolumes, EnemyBodyHitsRestForOneSecondWhileHeadHitsAlwaysCount) {
    open(json::array({enemyAt("heavy", {0, 0, 0}, "Foe")}));
    EnemyFireGroundedRobot* h = noticed("Foe");
    h->enemyHealth = 1000;
    GameObject* v = volume(10, {0, 30, 0});
    const Vec3 body{0, 1.0f, 0};  // inside the "Enemy" capsule, below the "RobotEnemy" head
    touch(v, body);
    EXPECT_FLOAT_EQ(h->enemyHealth, 990);
    EXPECT_TRUE(v->getComponent<CombatDamage>()->resting());
    seconds(0.4);
    touch(v, body);  // 0.5 s after the first: rests
    EXPECT_FLOAT_EQ(h->enemyHealth, 990);
    seconds(0.6);
    touch(v, body);  // 1.2 s after the first: armed again
    EXPECT_FLOAT_EQ(h->enemyHealth, 980);

    // The head is tagged "RobotEnemy": blocked while the volume rests, then
    // hurt at every new contact (it does not make the volume rest).
    const Vec3 head{0, 4.1f, 0};  // above the capsule's top (3.51), into the head
    touch(v, head);
    EXPECT_FLOAT_EQ(h->enemyHealth, 980);
    seconds(1.1);
    touch(v, head);
    touch(v, head);
    EXPECT_FLOAT_EQ(h->enemyHealth, 960);
}

TEST_F(FightHitVolumes, BoxesArePushedAlongTheVolumeEvenWhileItRests) {
    open(json::array({enemyAt("light", {0, 0, 0}, "Foe"),
                      {{"name", "Crate"}, {"tag", "Box"}, {"position", {10, 0.5, 0}},
                       {"components", {{{"type", "BoxCollider"}}, {{"type", "Rigidbody"}, {"fields", {{"useGravity", false}}}}}}}}));
    noticed("Foe");
    GameObject* v = volume(5, {0, 30, 0});
    touch(v, {0, 1.0f, 0});
    ASSERT_TRUE(v->getComponent<CombatDamage>()->resting());
    v->transform().setPosition({10, 0.5f, 0});
    steps(3);
    Vec3 vel = eng().find("Crate")->getComponent<Rigidbody>()->velocity();
    EXPECT_GT(vel.x, 0.5f);  // the volume faces +x
    EXPECT_NEAR(vel.z, 0.0f, 0.1f);
}

TEST_F(FightHitVolumes, CrushVolumeHurtsThePlayerByOneHundredTwenty) {
    open(json::array({{{"template", "hit_crusher"}, {"position", {0, 0, 20}}},
                      {{"name", "Press"}, {"position", {0, 1, 30}},
                       {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {4, 2, 4}}}}}, {{"type", "Destroy"}}}}}}));
    // The feet (tagged "foot") step into the trigger.
    robot->transform().setPosition({0, 0, 20});
    steps(3);
    EXPECT_FLOAT_EQ(gm->playerHealth, -20);
    EXPECT_TRUE(gm->gameOver);
}

TEST_F(FightHitVolumes, CrushVolumeCollisionWithThePlayerBody) {
    open(json::array({{{"name", "Press"}, {"position", {0, 2, -37}},  // above the feet: the body only
                       {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {4, 2, 2}}}}}, {{"type", "Destroy"}}}}}}));
    // The robot (a dynamic body) is thrown against the press.
    robot->transform().setPosition({0, 0, -38.2f});
    for (int i = 0; i < 10 && gm->playerHealth == 100; ++i) steps(1);
    EXPECT_FLOAT_EQ(gm->playerHealth, -20);  // one blow per contact begun
}

TEST_F(FightHitVolumes, EnemySparksGoAtTheirFirstTouchOrAfterTheirTime) {
    open();
    auto spark = [&](Vec3 at, Vec3 vel) {
        GameObject* s = instantiate(*eng().scenes().loadTemplate("bullet_enemy_spark"), at, Quat{});
        s->getComponent<Rigidbody>()->setVelocity(vel);
        return Ref<GameObject>(s);
    };
    Ref<GameObject> atPlayer = spark({0, 1.3f, -30}, {0, 0, -30});
    Ref<GameObject> atNothing = spark({0, 10, 0}, {});
    seconds(0.5);
    EXPECT_FALSE(atPlayer);
    EXPECT_NEAR(gm->playerHealth, 99.9f, 1e-4f);
    seconds(2.4);
    EXPECT_TRUE(atNothing);
    seconds(0.2);
    EXPECT_FALSE(atNothing);  // time 3 in the template
}
