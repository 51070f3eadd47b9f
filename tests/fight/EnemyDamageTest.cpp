// What each weapon does to the gunners, tanks and zombies, through the real
// templates and physics: a player bullet (and the tracer particle it
// carries), a player missile, the crush volume and the stomp, each against
// one target, with an enemy robot beside them for comparison.
#include "EnemyGroupTest.h"
#include "actors/EnemyFireGrounded.h"
#include "actors/EnemyFireGroundedRobot.h"
#include "actors/EnemyRobotShooter.h"
#include "actors/EnemyTank.h"
#include "actors/ZombieAI.h"
#include "player/PlayerShootingControls.h"

using namespace engine;
using namespace fight_test;

namespace {

enum class Weapon { Bullet, Missile, Crush, Stomp };
struct DamageCase {
    const char* name;
    Weapon weapon;
    const char* target;  // template
    float damage;        // the target's health lost
    friend void PrintTo(const DamageCase& c, std::ostream* os) {
        static const char* const kWeapons[] = {"bullet", "missile", "crush volume", "stomp"};
        *os << kWeapons[static_cast<int>(c.weapon)] << " on " << c.target << " -> " << c.damage;
    }
};

class EnemyDamage : public EnemyGroupTest, public ::testing::WithParamInterface<DamageCase> {
protected:
    static float health(GameObject& e) {
        if (auto* g = e.getComponent<EnemyFireGrounded>()) return g->enemyHealth;
        if (auto* t = e.getComponent<EnemyTank>()) return t->tankHealth;
        if (auto* z = e.getComponent<ZombieAI>()) return z->enemyHealth;
        if (auto* r = e.getComponent<EnemyFireGroundedRobot>()) return r->enemyHealth;
        return 0;
    }
};

}  // namespace

TEST_P(EnemyDamage, EachWeaponHurtsOnlyWhatItsTableNames) {
    const DamageCase& c = GetParam();
    // Health high enough that no case kills; the tank held still unless pushed.
    json overrides = json::object();
    std::string t = c.target;
    if (t == "tank") overrides = {{"EnemyTank.tankHealth", 5000}, {"EnemyTank.maxRange", 1}};
    if (t == "zombie") overrides = {{"ZombieAI.enemyHealth", 5000}};
    if (t == "gunner_foot") overrides = {{"EnemyFireGrounded.enemyHealth", 5000}, {"EnemyFireGrounded.maxRange", 1}};
    if (t == "enemy_light") overrides = {{"EnemyFireGroundedRobot.enemyHealth", 5000}};
    if (t == "zombie") overrides["ZombieAI.maxRange"] = 1;
    const Vec3 robotAt = c.weapon == Weapon::Stomp ? Vec3{0, 0, -6} : Vec3{0, 0, -40};
    openArena(robotAt, json::array({at(c.target, {0, 0, 0}, "Target", overrides)}));
    pinRobot();
    GameObject* target = eng().find("Target");
    ASSERT_NE(target, nullptr);
    frames(2);
    if (auto* s = target->getComponent<EnemyRobotShooter>()) s->isTarget = true;  // a robot is hurt once it has noticed
    const float before = health(*target);

    const Quat towardTarget = Quat::euler({0, 0, 0});  // +z
    switch (c.weapon) {
    case Weapon::Bullet:
        instantiate(*eng().scenes().loadTemplate("bullet_player"), {0, 1.5f, -8}, towardTarget);
        break;
    case Weapon::Missile:
        instantiate(*eng().scenes().loadTemplate("missile_player"), {0, 1.5f, -8}, towardTarget);
        break;
    case Weapon::Crush:
        // A heavy crush volume driven into the target, as on a vehicle's front.
        spawn({{"name", "Ram"}, {"position", {0, 1.2, -5}},
               {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {2, 1.5, 1}}}}},
                               {{"type", "Rigidbody"}, {"fields", {{"mass", 2000}, {"useGravity", false}}}},
                               {{"type", "Destroy"}}}}});
        eng().find("Ram")->getComponent<Rigidbody>()->setVelocity({0, 0, 10});
        break;
    case Weapon::Stomp:
        robot->getComponent<PlayerShootingControls>()->StompDamage();
        break;
    }
    seconds(0.6);
    ASSERT_TRUE(eng().find("Target")) << "the target died";
    EXPECT_FLOAT_EQ(before - health(*target), c.damage);
}

INSTANTIATE_TEST_SUITE_P(
    Weapons, EnemyDamage,
    ::testing::Values(
        // The bullet's tracer reaches zombies and tanks by its particle; the
        // bullet itself hurts robots and tanks (so a tank takes both).
        DamageCase{"BulletOnGunner", Weapon::Bullet, "gunner_foot", 0},
        DamageCase{"BulletOnTank", Weapon::Bullet, "tank", 20},
        DamageCase{"BulletOnZombie", Weapon::Bullet, "zombie", 10},
        DamageCase{"BulletOnRobot", Weapon::Bullet, "enemy_light", 10},
        DamageCase{"MissileOnGunner", Weapon::Missile, "gunner_foot", 0},
        DamageCase{"MissileOnTank", Weapon::Missile, "tank", 10},
        DamageCase{"MissileOnZombie", Weapon::Missile, "zombie", 0},
        DamageCase{"CrushOnGunner", Weapon::Crush, "gunner_foot", 100},
        DamageCase{"CrushOnTank", Weapon::Crush, "tank", 100},
        DamageCase{"CrushOnZombie", Weapon::Crush, "zombie", 0},
        DamageCase{"CrushOnRobot", Weapon::Crush, "enemy_light", 0},
        // Every collider in the blast on its own: the tank's hull and turret.
        DamageCase{"StompOnTank", Weapon::Stomp, "tank", 2000},
        DamageCase{"StompOnGunner", Weapon::Stomp, "gunner_foot", 0},
        DamageCase{"StompOnZombie", Weapon::Stomp, "zombie", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnemyGroupTest, ABulletPushesATankAlongItsFlight) {
    // Afloat, so no friction takes the push away at once.
    openArena({0, 0, -40}, json::array({at("tank", {0, 0.5f, 0}, "T",
                                            {{"EnemyTank.maxRange", 1}, {"Rigidbody.useGravity", false}})}));
    pinRobot();
    frames(2);
    instantiate(*eng().scenes().loadTemplate("bullet_player"), {3, 1.5f, 0}, Quat::euler({0, -90, 0}));  // flying -x
    steps(10);
    EXPECT_LT(eng().find("T")->getComponent<Rigidbody>()->velocity().x, -0.01f);
}
