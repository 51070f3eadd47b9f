// Zombies: the chase by range, the stand and attack while touching the
// player, bleeding by health band, death with its single credit, and the bite.
#include "EnemyGroupTest.h"
#include "actors/MinimapItem.h"
#include "actors/ZombieAI.h"
#include "actors/ZombieCombat.h"
#include "core/SpawnLocation.h"
#include "platform/anim/Animator.h"
#include "platform/nav/NavMeshAgent.h"

using namespace engine;
using namespace fight_test;

namespace {

class Zombies : public EnemyGroupTest {
protected:
    ZombieAI* zombie(const char* name = "Z") {
        GameObject* g = eng().find(name);
        EXPECT_NE(g, nullptr) << name;
        return g ? g->getComponent<ZombieAI>() : nullptr;
    }
    int blood() { return rootsNamed("BloodEffect"); }
};

}  // namespace

TEST_F(Zombies, BleedsOnlyWhileItsHealthStaysWithinOneAndFiveThousand) {
    struct Case { float health, hit; bool bleeds, dies; } cases[] = {
        {30, 10, true, false},       {11, 10, true, false},      // 1 is still in the band
        {10.5f, 10, false, false},   // 0.5 left: no blood, not dead
        {10, 10, false, true},       {5010, 10, true, false},    // 5000 is still in the band
        {5010.5f, 10, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.health << " hit by " << c.hit);
        engine_.reset();
        FightTest::SetUp();
        eng().createObject("AdManager")->addComponent<AdManager>();
        openArena({0, 0, 60}, json::array({at("zombie", {0, 0, 0}, "Z", {{"ZombieAI.enemyHealth", c.health}})}));
        ZombieAI* z = zombie();
        frames(1);
        z->ReduceEnemyHealth(c.hit);
        EXPECT_EQ(blood(), c.bleeds ? 1 : 0);
        EXPECT_EQ(z->anim->getTrigger("Hit"), c.bleeds);
        EXPECT_EQ(z->dead, c.dies);
        EXPECT_EQ(z->anim->getTrigger("Death"), c.dies);
    }
}

TEST_F(Zombies, ThirtyHealthBleedsTwiceDiesAtTheThirdHitAndIsCreditedOnce) {
    openArena({0, 0, 60}, json::array({at("zombie", {8, 0, 0}, "Z")}));
    ZombieAI* z = zombie();
    z->getComponent<SpawnLocation>()->SetIndex(2);
    Ref<GameObject> body = &z->gameObject();
    frames(1);
    int points = ui->currentPoints;
    for (int i = 0; i < 2; ++i) {
        z->ReduceEnemyHealth(10);
        frames(2);
        EXPECT_TRUE(z->anim->isInState("Hit")) << i;
        EXPECT_FALSE(z->dead);
    }
    EXPECT_EQ(blood(), 2);
    EXPECT_FLOAT_EQ(z->healthSlider->value(), 10);  // the bar follows
    z->ReduceEnemyHealth(10);
    z->ReduceEnemyHealth(10);  // a hit on the body: health only
    EXPECT_TRUE(z->dead);
    EXPECT_FLOAT_EQ(z->enemyHealth, -10);
    EXPECT_EQ(ui->currentPoints, points + 10);
    frames(2);
    EXPECT_TRUE(z->anim->isInState("Death"));
    EXPECT_FALSE(z->getComponent<MinimapItem>() && z->getComponent<MinimapItem>()->shown());
    seconds(2.1);
    EXPECT_EQ(blood(), 0);  // each spurt lasts 2 s
    EXPECT_TRUE(body);      // the body lies for 3 s
    seconds(1);
    EXPECT_FALSE(body);
}

TEST_F(Zombies, ChasesOnlyInsideTheSquaredRange) {
    // maxRange 100 is a range of 10.
    struct Case { float distance; bool chases; } cases[] = {{9.5f, true}, {10.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        engine_.reset();
        FightTest::SetUp();
        eng().createObject("AdManager")->addComponent<AdManager>();
        openArena({0, 0, c.distance}, json::array({at("zombie", {0, 0, 0}, "Z", {{"ZombieAI.maxRange", 100}})}));
        pinRobot();
        ZombieAI* z = zombie();
        frames(2);
        EXPECT_EQ(z->anim->getBool("Walk"), c.chases);
        EXPECT_EQ(z->agent->hasPath(), c.chases);
        if (c.chases) {
            EXPECT_LT(Vec3::distance(z->agent->destination(), robot->transform().position()), 0.5f);
        }
    }
}

TEST_F(Zombies, StandsAndAttacksWhileTouchingThePlayerAndResumesWhenThePlayerStepsAway) {
    openArena({0, 0, 6}, json::array({at("zombie", {0, 0, 0}, "Z")}));
    ZombieAI* z = zombie();
    frames(1);
    Animator* a = z->anim.get();  // taken on the zombie's first frame
    ASSERT_TRUE(a->getBool("Walk"));
    // It shambles up to the robot until they touch.
    for (int i = 0; i < 300 && z->isInRange; ++i) frames(1);
    ASSERT_FALSE(z->isInRange) << "never touched the player";
    EXPECT_FALSE(a->getBool("Walk"));
    EXPECT_TRUE(a->getTrigger("Attack") || a->isInState("Attack"));
    EXPECT_LT(gm->playerHealth, 100);  // the bite reached the player
    // As long as the touch lasts the zombie does not walk.
    for (int i = 0; i < 30 && !z->isInRange; ++i) {
        frames(1);
        if (!z->isInRange) {
            EXPECT_FALSE(a->getBool("Walk")) << i;
        }
    }

    placeRobot({8, 0, 12});
    frames(3);
    EXPECT_TRUE(z->isInRange);
    EXPECT_TRUE(a->getBool("Walk"));
    EXPECT_LT(Vec3::distance(z->agent->destination(), robot->transform().position()), 0.5f);
}

TEST_F(Zombies, KeepsWalkingOutOfRangeOnlyWithContinuousAttack) {
    for (bool continuous : {false, true}) {
        SCOPED_TRACE(continuous);
        engine_.reset();
        FightTest::SetUp();
        eng().createObject("AdManager")->addComponent<AdManager>();
        openArena({0, 0, 8}, json::array({at("zombie", {0, 0, 0}, "Z",
                                               {{"ZombieAI.maxRange", 100}, {"ZombieAI.continousAttack", continuous}})}));
        pinRobot();
        ZombieAI* z = zombie();
        frames(2);
        ASSERT_TRUE(z->anim->getBool("Walk"));
        placeRobot({0, 0, 40});
        frames(2);
        EXPECT_EQ(z->anim->getBool("Walk"), continuous);
    }
}

TEST_F(Zombies, ABiteHurtsOnlyWhileItsOwnZombieIsAlive) {
    // "Old" starts first; "Late" starts after it and is the published
    // zombie. Each zombie's limb answers to its own zombie.
    openArena({0, 0, 60}, json::array({at("zombie", {-20, 0, 0}, "Old", {{"ZombieAI.maxRange", 1}}),
                                       at("zombie", {20, 0, 0}, "Late", {{"ZombieAI.maxRange", 1}})}));
    pinRobot();
    frames(1);
    ZombieAI* old = zombie("Old");
    ZombieAI* late = zombie("Late");
    ASSERT_EQ(ZombieAI::instance, late);
    late->ReduceEnemyHealth(100);
    // The robot steps into the bite of the dead zombie, then of the live one.
    auto biteOf = [](ZombieAI* z) { return z->transform().find("Bite")->position() - Vec3{0, 1.3f, 0}; };
    placeRobot(biteOf(late));
    steps(3);
    EXPECT_FLOAT_EQ(gm->playerHealth, 100);
    placeRobot({0, 0, 60});
    steps(3);
    placeRobot(biteOf(old));
    steps(3);
    const float bite = old->transform().find("Bite")->gameObject().getComponent<ZombieCombat>()->damage;
    EXPECT_GT(bite, 0);
    EXPECT_FLOAT_EQ(gm->playerHealth, 100 - bite);
}
