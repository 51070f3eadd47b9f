// The enemy robot: noticing the player, chase and fire by distance, patrol,
// death with its credit, wreck and blast, and the knock-down.
#include "FightArena.h"
#include "actors/EnemyFireGroundedRobot.h"
#include "actors/EnemyRobotMover.h"
#include "actors/EnemyRobotShooter.h"
#include "actors/MinimapItem.h"
#include "core/SpawnLocation.h"
#include "platform/anim/Animator.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

using namespace engine;
using namespace fight_test;

namespace {

// Each test opens an arena with enemies from the real templates and reads them through parts().
// Most then call one method directly, such as AttackPlayer() or WalkingWayPoints(), to check a
// single decision; others run frames or physics steps to see the same behaviour arise by itself.
// robot, gm and ui come from FightArena and stand for the player, the game state and the score.
class FightEnemy : public FightArena {
protected:
    // These are raw pointers that die with the enemy, so tests that kill one keep a Ref to the
    // object as well.
    struct Parts {
        GameObject* go;
        EnemyRobotShooter* s;
        EnemyFireGroundedRobot* h;
        Animator* a;
        NavMeshAgent* agent;
    };
    // The name must exist in the scene, as the components are read from the found object at once.
    Parts parts(const char* name) {
        GameObject* e = eng().find(name);
        EXPECT_NE(e, nullptr) << name;
        return {e, e->getComponent<EnemyRobotShooter>(), e->getComponent<EnemyFireGroundedRobot>(),
                e->getComponent<Animator>(), e->getComponent<NavMeshAgent>()};
    }
    int rootsNamed(const std::string& n) {
        int k = 0;
        // A destroyed object can still be listed among the roots until the frame ends, so it is
        // skipped.
        for (GameObject* r : eng().roots()) k += !r->isDestroyed() && r->name() == n ? 1 : 0;
        return k;
    }
};

}  // namespace

TEST_F(FightEnemy, NoticesThePlayerEnteringItsSensorAndAimsAtChildFour) {
    // At 45 units the robot is outside the sensor; the move to 20 below brings it in.
    openArena({0, 0, -45}, json::array({enemyAt("light", {0, 0, 0}, "Foe")}));
    Parts e = parts("Foe");
    frames(2);
    EXPECT_FALSE(e.s->isTarget);
    robot->transform().setPosition({0, 0, -20});
    steps(3);
    EXPECT_TRUE(e.s->isTarget);
    EXPECT_TRUE(e.s->isWalker);
    EXPECT_EQ(e.s->playerTarget.get(), robot->transform().child(4));
    // The sensor fires once: it is switched off.
    for (SphereCollider* c : e.go->getComponentsInChildren<SphereCollider>(true))
        if (c->isTrigger) {
            EXPECT_FALSE(c->enabled());
        }
}

TEST_F(FightEnemy, ACarEnteringTheSensorIsAimedAtThroughItsChildZero) {
    openArena({0, 0, -45}, json::array({enemyAt("light", {0, 0, 0}, "Foe"),
        // On the "Player" layer, as every player form's root is: the sensor meets nothing else.
        {{"name", "PlayerCar"}, {"tag", "Player"}, {"layer", "Player"}, {"position", {0, 0, -60}},
         {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {2, 1.5, 4}}, {"center", {0, 0.75, 0}}}}},
                         {{"type", "Rigidbody"}, {"fields", {{"isKinematic", true}}}}}},
         {"children", {{{"name", "Aim"}, {"position", {0, 1, 0}}}}}}}));
    Parts e = parts("Foe");
    GameObject* car = eng().find("PlayerCar");
    // The aim is taken from the active player form, so the car must become active before it enters
    // the sensor.
    gm->activePlayer = car;
    car->transform().setPosition({0, 0, -10});
    steps(3);
    EXPECT_EQ(e.s->playerTarget.get(), car->transform().child(0));
    // The aim follows the active form: back in the robot, child 4 of "Robot".
    gm->activePlayer = robot;
    frames(1);
    EXPECT_EQ(e.s->playerTarget.get(), robot->transform().child(4));
}

TEST_F(FightEnemy, FiresWithinThirtyUnitsAndChasesBeyond) {
    // 29 and 31 lie either side of the firing limit of 30.
    struct Case { float distance; bool fires; } cases[] = {{29, true}, {31, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        // Both cases run in one test body, so the engine is torn down and built anew for each.
        // Pointers from the previous case are invalid after this and are fetched again below.
        engine_.reset();
        FightTest::SetUp();
        eng().createObject("AdManager")->addComponent<AdManager>();
        // The aim point is 1.5 above the robot's feet, as is the enemy's centre line here.
        openArena({0, 0, -c.distance}, json::array({enemyAt("light", {0, 0, 0}, "Foe")}));
        Parts e = parts("Foe");
        frames(1);
        // The noticing is set by hand, so the result depends on distance alone and not on the
        // sensor.
        e.s->isTarget = true;
        e.s->playerTarget = robot->transform().child(4);
        robot->getComponent<Rigidbody>()->isKinematic = true;  // stands still for the measurement
        e.s->AttackPlayer();
        EXPECT_EQ(e.a->getBool("Shoot"), c.fires);
        EXPECT_EQ(e.a->getBool("StartWalk"), !c.fires);
        EXPECT_EQ(e.agent->isStopped, c.fires);
        EXPECT_FLOAT_EQ(e.a->getFloat("Move"), c.fires ? 0.0f : 1.0f);
        if (c.fires) {
            EXPECT_FLOAT_EQ(e.agent->acceleration, 100);
            EXPECT_LT(e.go->transform().forward().z, -0.9f);  // turned to face the player
        } else {
            EXPECT_FLOAT_EQ(e.agent->speed, 10);
            // The tolerance of 2 leaves room for the aim point being 1.5 above the ground the
            // agent walks on.
            EXPECT_LT(Vec3::distance(e.agent->destination(), robot->transform().child(4)->position()), 2.0f);
        }
    }
}

TEST_F(FightEnemy, GameOverLeavesShootFalseAndElectrocutionHoldsFire) {
    openArena({0, 0, -20}, json::array({enemyAt("light", {0, 0, 0}, "Foe")}));
    Parts e = parts("Foe");
    frames(1);
    e.s->isTarget = true;
    e.s->playerTarget = robot->transform().child(4);
    e.s->AttackPlayer();
    // Shoot must be true first; otherwise the false expected after game over could be just its
    // starting value.
    ASSERT_TRUE(e.a->getBool("Shoot"));
    gm->gameOver = true;
    e.s->AttackPlayer();
    EXPECT_FALSE(e.a->getBool("Shoot"));
    gm->gameOver = false;
    // Game over is cleared again, so only the electrocution can hold fire. Shoot is already false
    // here, and the check is that an attack step within range does not raise it.
    e.a->setBool("Electricuted", true);
    e.s->AttackPlayer();
    EXPECT_FALSE(e.a->getBool("Shoot"));
}

TEST_F(FightEnemy, EnemyShootSendsAShotAlongTheMuzzle) {
    openArena({0, 0, -20}, json::array({enemyAt("light", {0, 0, 0}, "Foe")}));
    Parts e = parts("Foe");
    frames(1);
    // The shot is looked up by name among all bodies, and its velocity is read before any physics
    // step, so it is the launch velocity.
    e.s->EnemyShoot();
    auto shots = eng().findObjectsOfType<Rigidbody>();
    Rigidbody* shot = nullptr;
    for (Rigidbody* rb : shots)
        if (rb->gameObject().name() == "EnemyShotLight") shot = rb;
    ASSERT_NE(shot, nullptr);
    Vec3 v = shot->velocity();
    EXPECT_NEAR(v.z, e.s->bulletSpeed, 0.01f);  // the muzzle faces the robot's forward, +z
}

TEST_F(FightEnemy, PatrolsBetweenSpawnPointsAndNeverPicksAReachedPointTwiceInARow) {
    openArena({0, 0, -45}, json::array({enemyAt("light", {0, 0, 0}, "Foe")}));
    Parts e = parts("Foe");
    frames(1);
    ASSERT_EQ(e.s->wayPoint.wP.size(), 4u);
    // One pass could miss a repeat that happens only now and then, so the step is taken 40 times.
    for (int i = 0; i < 40; ++i) {
        // Stand it next to its current point: the step must move on to another one.
        int before = e.s->patrolIndex();
        // One unit from the point counts as having reached it, which makes the next step choose
        // another.
        e.agent->warp(e.s->wayPoint.wP[before]->position() + Vec3{1, 0, 0});
        e.s->WalkingWayPoints();
        EXPECT_NE(e.s->patrolIndex(), before);
        EXPECT_FLOAT_EQ(e.agent->speed, 2.5f);
        EXPECT_TRUE(e.a->getBool("StartWalk"));
        // The same call that picks the new point also sends the agent there.
        EXPECT_LT(Vec3::distance(e.agent->destination(), e.s->wayPoint.wP[e.s->patrolIndex()]->position()), 1.0f);
    }
}

TEST_F(FightEnemy, KillingCreditsOnceLowersTheCountAndLeavesTheWreckUnderABlast) {
    openArena({0, 0, -45}, json::array({enemyAt("light", {10, 0, 5}, "Foe")}));
    Parts e = parts("Foe");
    // The spawn index is set to 2 before the kill, so the replacement can be recognised by it at
    // the end.
    e.go->getComponent<SpawnLocation>()->SetIndex(2);
    frames(1);
    ASSERT_EQ(gm->num, 1);
    e.s->isTarget = true;
    Ref<GameObject> foe = e.go;
    // The position is saved now because the enemy is gone when the wreck and blasts are compared
    // with it.
    Vec3 at = e.go->transform().position();
    int points = ui->currentPoints;
    // The enemy is removed only by the end of the frame, so the second call still reaches it. The
    // points and the enemy count change once, but each call leaves its own blast.
    e.h->ReduceEnemyHealth(60);  // exactly to 0
    e.h->ReduceEnemyHealth(5);   // a second lethal hit in the same frame
    EXPECT_EQ(ui->currentPoints, points + 10);
    EXPECT_EQ(gm->num, 0);
    EXPECT_EQ(rootsNamed("EnemyBlast"), 2);  // one per lethal call
    frames(1);
    EXPECT_FALSE(foe);
    EXPECT_EQ(rootsNamed("EnemyWreckLight"), 1);
    for (GameObject* r : eng().roots()) {
        if (r->name() == "EnemyBlast") {
            // The blasts appear 3.5 above the enemy's position and the wreck exactly at it.
            EXPECT_NEAR(r->transform().position().y, at.y + 3.5f, 1e-3f);
        } else if (r->name() == "EnemyWreckLight") {
            EXPECT_LT(Vec3::distance(r->transform().position(), at), 1e-3f);
        }
    }
    seconds(1.6);
    EXPECT_EQ(rootsNamed("EnemyBlast"), 0);  // the blasts remove themselves
    EXPECT_EQ(rootsNamed("EnemyWreckLight"), 1);  // the wreck stays
    // The replacement comes 5 s after the kill, at the dead robot's spawn point.
    seconds(3.5);
    // 1.6 s and 3.5 s make 5.1 s since the kill, so the replacement has arrived and the count is
    // back at 1.
    EXPECT_EQ(gm->num, 1);
    bool atPoint2 = false;
    for (EnemyFireGroundedRobot* r : eng().findObjectsOfType<EnemyFireGroundedRobot>())
        atPoint2 |= r->getComponent<SpawnLocation>()->GetIndex() == 2;
    EXPECT_TRUE(atPoint2);
}

TEST_F(FightEnemy, KnockDownPushesAndHurtsOnlyAfterNoticing) {
    openArena({0, 0, -45}, json::array({enemyAt("light", {0, 0, 0}, "Unaware"), enemyAt("heavy", {20, 0, 0}, "Aware")}));
    frames(1);
    Parts u = parts("Unaware");
    u.s->DisableThings();
    EXPECT_FALSE(u.agent->enabled());
    // The body must stop being kinematic, or physics could not throw the enemy.
    EXPECT_FALSE(u.s->rgb->isKinematic);
    // An enemy that has not noticed the player is pushed but keeps its full health of 60.
    EXPECT_FLOAT_EQ(u.h->enemyHealth, 60);
    steps(5);
    EXPECT_GT(u.go->transform().position().y, 0.01f);  // knocked up and back

    Parts a = parts("Aware");
    a.s->isTarget = true;
    // Even 500 health does not survive one knock-down once the enemy has noticed the player.
    a.h->enemyHealth = 500;
    Ref<GameObject> aware = a.go;
    a.s->DisableThings();
    frames(1);
    EXPECT_FALSE(aware);
}

TEST_F(FightEnemy, TheMoverSwitchesOffTheAgentOnItsKnockDownEvent) {
    openArena({0, 0, -45}, json::array({enemyAt("light", {0, 0, 0}, "Foe")}));
    Parts e = parts("Foe");
    // The mover has its own DisableThings(), which switches off the agent but takes no health,
    // unlike the shooter's.
    e.go->getComponent<EnemyRobotMover>()->DisableThings();
    EXPECT_FALSE(e.agent->enabled());
    EXPECT_FLOAT_EQ(e.h->enemyHealth, 60);
}

TEST_F(FightEnemy, ChasesAndFiresAtThePlayerThroughTheFrameLoop) {
    // 34 units is inside the sensor but beyond the firing limit of 30, so the enemy has to close
    // in before it shoots.
    openArena({0, 0, -34}, json::array({enemyAt("light", {0, 0, 0}, "Foe")}));
    Parts e = parts("Foe");
    robot->getComponent<Rigidbody>()->isKinematic = true;
    steps(2);
    ASSERT_TRUE(e.s->isTarget);  // 34 units: inside the sensor
    seconds(5);                  // the walking steps run every second: chase, then stop and shoot
    // The limit is 31 rather than 30 to allow a little slack, as this measures between the two
    // objects' origins and not to the aim point.
    EXPECT_LT(Vec3::distance(e.go->transform().position(), robot->transform().position()), 31.0f);
    EXPECT_TRUE(e.a->getBool("Shoot"));
}
