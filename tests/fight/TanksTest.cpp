// The enemy tank: it faces the player with its whole body, launches a rocket
// every fireRate seconds in range, and dies once into a wreck under a blast.
#include "EnemyGroupTest.h"
#include "actors/EnemyTank.h"
#include "combat/EnemyMissileMover.h"
#include "core/SpawnLocation.h"

using namespace engine;
using namespace fight_test;

namespace {

class Tanks : public EnemyGroupTest {
protected:
    EnemyTank* tank(const char* name = "T") {
        GameObject* g = eng().find(name);
        EXPECT_NE(g, nullptr) << name;
        return g ? g->getComponent<EnemyTank>() : nullptr;
    }
};

}  // namespace

TEST_F(Tanks, LaunchesARocketAtOnceThenEveryFireRateSeconds) {
    openArena({0, 0, 25}, json::array({at("tank", {0, 0, 0}, "T", {{"EnemyTank.fireRate", 3}})}));
    pinRobot();
    std::vector<double> launched = appearing("TankRocket", 6.6);
    ASSERT_EQ(launched.size(), 3u);
    EXPECT_LT(launched[0], 0.05);  // the first frame in range
    EXPECT_NEAR(launched[1] - launched[0], 3, 0.05);
    EXPECT_NEAR(launched[2] - launched[0], 6, 0.05);
}

TEST_F(Tanks, APlayerExactlyAtTheBoundaryIsOutOfRange) {
    struct Case { float maxRange; bool inRange; } cases[] = {{400, false}, {401, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxRange);
        engine_.reset();
        FightTest::SetUp();
        eng().createObject("AdManager")->addComponent<AdManager>();
        // Both held in place so the squared distance is exactly 400.
        openArena({0, 0, 20}, json::array({at("tank", {0, 0, 0}, "T",
                                                {{"EnemyTank.maxRange", c.maxRange}, {"Rigidbody.isKinematic", true}})}));
        pinRobot();
        EnemyTank* t = tank();
        std::vector<double> launched = appearing("TankRocket", 0.1);
        EXPECT_EQ(t->isInRangeNow(), c.inRange);
        EXPECT_EQ(!launched.empty(), c.inRange);
    }
}

TEST_F(Tanks, TurnsItsWholeBodyAndTiltsTowardAPlayerAboveIt) {
    openArena({0, 6, 20}, json::array({at("tank", {0, 0, 0}, "T", {{"Rigidbody.isKinematic", true}})}));
    pinRobot();
    EnemyTank* t = tank();
    frames(2);
    Vec3 f = t->transform().forward();
    Vec3 to = (robot->transform().position() - t->transform().position()).normalized();
    EXPECT_GT(Vec3::dot(f, to), 0.9999f);
    EXPECT_GT(f.y, 0.2f);
}

TEST_F(Tanks, KeepsFiringAfterTheLevelIsLostWhileThePlayerFormIsActive) {
    openArena({0, 0, 25}, json::array({at("tank", {0, 0, 0}, "T")}));
    pinRobot();
    gm->gameOver = true;
    gm->isTransforming = true;
    EXPECT_EQ(appearing("TankRocket", tank()->fireRate + 0.2).size(), 2u);
    // No active player form: the tank stands idle, neither turning nor firing.
    robot->setActive(false);
    Quat facing = tank()->transform().rotation();
    EXPECT_TRUE(appearing("TankRocket", 4).empty());
    EXPECT_GT(std::abs(Quat::dot(facing, tank()->transform().rotation())), 0.9999f);
}

TEST_F(Tanks, ARocketHurtsThePlayerByItsDamage) {
    openArena({0, 0, 20}, json::array({at("tank", {0, 0, 0}, "T")}));
    pinRobot();
    float damage = eng().scenes().loadTemplate("rocket_tank")->getComponent<EnemyMissileMover>()->damage;
    seconds(1);
    EXPECT_FLOAT_EQ(gm->playerHealth, 100 - damage);
}

TEST_F(Tanks, TwoLethalHitsInOneFrameCreditOnceLeaveOneWreckAndLowerTheCountOnce) {
    openArena({0, 0, 80}, json::array({at("tank", {10, 0, 0}, "T")}));
    EnemyTank* t = tank();
    t->getComponent<SpawnLocation>()->SetIndex(4);
    Ref<GameObject> body = &t->gameObject();
    frames(1);
    gm->num = 3;
    int points = ui->currentPoints;
    t->ReduceEnemyHealth(150);
    t->ReduceEnemyHealth(150);
    t->ReduceEnemyHealth(150);
    EXPECT_EQ(ui->currentPoints, points + 40);
    EXPECT_EQ(gm->num, 2);
    EXPECT_FLOAT_EQ(t->tankHealth, -150);  // set to 0 at death; later hits still lower it
    frames(1);
    EXPECT_FALSE(body);
    EXPECT_EQ(rootsNamed("TankWreck"), 1);
    EXPECT_EQ(rootsNamed("TankBlast"), 1);
    seconds(2.1);
    EXPECT_EQ(rootsNamed("TankBlast"), 0);
    EXPECT_EQ(rootsNamed("TankWreck"), 1);
}

// Replacements come where their forerunners fell, so wrecks gather at the
// spawn points: they must neither lift the next enemy placed there (nor
// shield it from the robot's shots, which pass at 1.5 m).
TEST_F(Tanks, ATankPlacedWhereEnemiesWereWreckedStandsOnTheGround) {
    openArena({0, 0, 80}, json::array({at("wreck_enemy_light", {10, 0, 0}, "W1"), at("wreck_enemy_heavy", {10, 0, 0}, "W2"),
                                       at("wreck_tank", {10, 0, 0}, "W3"), at("tank", {10, 0.5f, 0}, "T")}));
    pinRobot();
    seconds(1.5);
    EXPECT_LT(tank()->transform().position().y, 0.3f);
}
