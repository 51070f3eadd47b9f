// Grounded gunners (the gun emplacement and the foot gunner): range, volleys,
// the shooting animation, and death with its single credit, collapse or burst.
#include "EnemyGroupTest.h"
#include "actors/EnemyFireGrounded.h"
#include "actors/MinimapItem.h"
#include "core/SpawnLocation.h"
#include "platform/anim/Animator.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"

using namespace engine;
using namespace fight_test;

namespace {

// Checks the grounded gunner component through two templates, a foot gunner and an emplacement.
// Each test opens an arena with its gunners and the robot, lets time run, and reads the gunner's
// state, its animator or the shots in the scene. Tests that walk through a table of cases restart
// the engine for each one, so that shots and timers from one case cannot count in the next.
class Gunners : public EnemyGroupTest {
protected:
    // A missing object fails the test and gives null, as does an object without the component,
    // though that one without a failure of its own.
    EnemyFireGrounded* gunner(const char* name) {
        GameObject* g = eng().find(name);
        EXPECT_NE(g, nullptr) << name;
        return g ? g->getComponent<EnemyFireGrounded>() : nullptr;
    }
    int shots() { return rootsNamed("GunnerShot"); }
};

}  // namespace

TEST_F(Gunners, OpensFireOnlyInsideTheSquaredRange) {
    // maxRange holds the range squared: 400 is a range of 20 units.
    struct Case { float distance; bool fires; } cases[] = {{19.5f, true}, {20.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Only the engine is restarted, through FightTest::SetUp, so the services installed by the
        // arena's SetUp stay. The AdManager object went with the old engine and is made again.
        engine_.reset();
        FightTest::SetUp();
        eng().createObject("AdManager")->addComponent<AdManager>();
        openArena({0, 0, c.distance}, json::array({at("gunner_foot", {0, 0, 0}, "G", {{"EnemyFireGrounded.maxRange", 400}})}));
        pinRobot();
        EnemyFireGrounded* g = gunner("G");
        frames(2);
        EXPECT_EQ(g->isInRangeNow(), c.fires);
        EXPECT_EQ(g->getComponent<Animator>()->getBool("Fire"), c.fires);
        EXPECT_EQ(shots() > 0, c.fires);
    }
}

TEST_F(Gunners, TurnsAboutTheVerticalOnlyAndFiresOneShotPerMuzzleEachVolley) {
    // The gun stands higher than the player: it still only turns about the
    // vertical axis (its muzzles aim down at the player).
    openArena({12, 0, 0}, json::array({at("gunner_emplacement", {0, 3, 0}, "G", {{"EnemyFireGrounded.fireRate", 2}})}));
    pinRobot();
    EnemyFireGrounded* g = gunner("G");
    // With a volley every 2 seconds, 4.5 seconds take in those at 0, 2 and 4 seconds after the
    // first. Two muzzles then make six shots.
    std::vector<double> fired = appearing("GunnerShot", 4.5);
    Transform& t = g->transform();
    EXPECT_NEAR(t.eulerAngles().x, 0, 1e-3f);
    EXPECT_NEAR(t.eulerAngles().z, 0, 1e-3f);
    EXPECT_GT(t.forward().x, 0.99f);  // facing the player on the ground plane
    ASSERT_EQ(g->bulletSpawnLocation.size(), 2u);
    // One shot per muzzle in the same frame, the next volley fireRate
    // seconds later.
    ASSERT_EQ(fired.size(), 6u);
    // Shots are listed in pairs, one pair per volley: volley 2 is entries 4 and 5, due 4 seconds
    // after the first.
    for (int v = 0; v < 3; ++v) {
        EXPECT_DOUBLE_EQ(fired[2 * v], fired[2 * v + 1]);
        EXPECT_NEAR(fired[2 * v], fired[0] + 2.0 * v, 0.05);  // to the frame
    }
}

TEST_F(Gunners, HoldsFireOnlyWhileThePlayerTransformsAfterTheGameIsOver) {
    // Each flag alone leaves the gunner firing; it takes both together to hold it back.
    struct Case { bool gameOver, transforming, fires; } cases[] = {
        {false, false, true}, {true, false, true}, {false, true, true}, {true, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "game over " << c.gameOver << ", transforming " << c.transforming);
        engine_.reset();
        FightTest::SetUp();
        eng().createObject("AdManager")->addComponent<AdManager>();
        openArena({0, 0, 10}, json::array({at("gunner_foot", {0, 0, 0}, "G")}));
        pinRobot();
        // Set after openArena, which fetches the new gm, and before any frames are run here, as a
        // single earlier shot would spoil the count.
        gm->gameOver = c.gameOver;
        gm->isTransforming = c.transforming;
        frames(2);
        EXPECT_EQ(shots() > 0, c.fires);
    }
}

TEST_F(Gunners, ShootingAnimationStartsAgainAtEachEntryIntoRange) {
    openArena({0, 0, 10}, json::array({at("gunner_foot", {0, 0, 0}, "G")}));
    pinRobot();
    EnemyFireGrounded* g = gunner("G");
    Animator* a = g->getComponent<Animator>();
    frames(2);
    EXPECT_TRUE(a->getBool("Shoot"));
    // Shoot and the started mark part ways here: the animation flag drops after 7 seconds, while
    // the mark stays up as long as the player is in range.
    seconds(7.1);  // StopMovement, 7 s after the first frame
    EXPECT_FALSE(a->getBool("Shoot"));
    EXPECT_TRUE(g->shootingStarted());  // still in range: not started again
    // Leaving the range clears the mark, and that is what lets the next entry set Shoot again.
    placeRobot({0, 0, 60});
    frames(2);
    EXPECT_FALSE(a->getBool("Fire"));
    EXPECT_FALSE(g->shootingStarted());
    placeRobot({0, 0, 10});
    frames(1);
    EXPECT_TRUE(a->getBool("Shoot"));
    EXPECT_TRUE(a->getBool("Fire"));
}

TEST_F(Gunners, KillIsCreditedOnceWhileDamageKeepsComingUntilRemoval) {
    openArena({0, 0, 60}, json::array({at("gunner_foot", {10, 0, 0}, "G")}));
    EnemyFireGrounded* g = gunner("G");
    g->getComponent<SpawnLocation>()->SetIndex(3);
    // The Ref turns false once the object is destroyed. g is a plain pointer, so the loop checks
    // body before each use of g.
    Ref<GameObject> body = &g->gameObject();
    frames(1);
    int points = ui->currentPoints;
    g->ReduceEnemyHealth(100);
    EXPECT_TRUE(g->isDead());
    EXPECT_EQ(ui->currentPoints, points + 20);
    // Seven waits of 0.25 seconds reach 1.75, still short of removal at 2 seconds; the 0.3 after
    // the loop passes it.
    for (int i = 0; i < 7; ++i) {
        seconds(0.25);
        ASSERT_TRUE(body) << "removed before 2 s";
        g->ReduceEnemyHealth(100);
    }
    EXPECT_EQ(ui->currentPoints, points + 20);
    // Health is not held at zero: eight hits of 100 take it from 100 to -700, while the 20 points
    // were added at the first hit alone.
    EXPECT_FLOAT_EQ(g->enemyHealth, -700);
    seconds(0.3);
    EXPECT_FALSE(body);
}

TEST_F(Gunners, TheEmplacementBurstsIntoItsDebrisAndTheFootGunnerOnlyFalls) {
    openArena({0, 0, 60}, json::array({at("gunner_emplacement", {-10, 0, 0}, "Gun"), at("gunner_foot", {10, 0, 0}, "Foot")}));
    EnemyFireGrounded* gun = gunner("Gun");
    EnemyFireGrounded* foot = gunner("Foot");
    frames(1);
    GameObject& gunObj = gun->gameObject();
    GameObject* sparks = &gunObj.transform().child(0)->gameObject();
    ASSERT_TRUE(sparks->compareTag("SparkEffect"));
    EXPECT_FALSE(sparks->activeSelf());
    std::vector<Ref<Rigidbody>> debris;
    // The gunner's own rigid body sits on a root without a parent and is left out, since it is
    // removed at death while the parts are set free.
    for (Rigidbody* rb : gunObj.getComponentsInChildren<Rigidbody>(true))
        if (rb->gameObject().transform().parent()) debris.emplace_back(rb);
    // Without this an empty list would let the later check on the parts pass unnoticed.
    ASSERT_GE(debris.size(), 4u);
    Vec3 turretAt = gunObj.transform().find("Turret")->position();

    gun->ReduceEnemyHealth(200);
    foot->ReduceEnemyHealth(100);
    // These checks run before another frame does, so the burst has to happen within the damage
    // call itself.
    EXPECT_TRUE(sparks->activeSelf());
    for (auto& d : debris) EXPECT_FALSE(d->isKinematic) << d->gameObject().name();
    for (BoxCollider* box : gunObj.getComponentsInChildren<BoxCollider>(true)) EXPECT_TRUE(box->enabled());
    EXPECT_FALSE(gunObj.getComponent<Animator>()->enabled());
    EXPECT_EQ(gunObj.getComponent<Rigidbody>(), nullptr);  // the body's own rigid body goes at once
    EXPECT_EQ(gun->mainCanvas->activeSelf(), false);
    EXPECT_TRUE(gunObj.getComponent<MinimapItem>() == nullptr || !gunObj.getComponent<MinimapItem>()->shown());

    GameObject& footObj = foot->gameObject();
    // Unlike the emplacement, the foot gunner keeps its animator, which needs the following frames
    // to reach the Dead state.
    EXPECT_TRUE(footObj.getComponent<Animator>()->enabled());
    frames(2);
    EXPECT_TRUE(footObj.getComponent<Animator>()->isInState("Dead"));
    EXPECT_TRUE(footObj.getComponent<Rigidbody>() == nullptr);
    // The freed parts fall and scatter under physics.
    seconds(1);
    Vec3 turretNow = gunObj.transform().find("Turret")->position();
    EXPECT_GT(Vec3::distance(turretNow, turretAt), 0.3f);
}

TEST_F(Gunners, ADeadGunnerStillTracksRangeButNeitherTurnsNorFires) {
    openArena({0, 0, 10}, json::array({at("gunner_foot", {0, 0, 0}, "G")}));
    pinRobot();
    EnemyFireGrounded* g = gunner("G");
    frames(2);
    g->ReduceEnemyHealth(100);
    // After this wait and the next second the gunner has been dead for 1.5 seconds, less than the
    // 2 after which a foot gunner is removed, so g is still valid.
    seconds(0.5);  // the shots already fired reach the robot and end
    Quat facing = g->transform().rotation();
    // The same 10 units away but a quarter turn round, so a living gunner would have to turn.
    placeRobot({10, 0, 0});
    seconds(1);
    EXPECT_EQ(shots(), 0);
    EXPECT_TRUE(g->isInRangeNow());
    EXPECT_TRUE(g->getComponent<Animator>()->getBool("Fire"));
    // The absolute value is taken because a quaternion and its negative are the same rotation.
    // 0.9999 allows about 1.6 degrees, whereas a quarter turn would give about 0.71.
    EXPECT_GT(std::abs(Quat::dot(facing, g->transform().rotation())), 0.9999f);
    placeRobot({0, 0, 80});
    frames(1);
    EXPECT_FALSE(g->getComponent<Animator>()->getBool("Fire"));
}
