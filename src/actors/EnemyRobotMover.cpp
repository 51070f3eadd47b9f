/*
 * Drifts the animator's "Idle" value toward a chosen whole number, holds it for eight seconds,
 * then picks another, in a coroutine that starts its own successor.
 */
#include "actors/EnemyRobotMover.h"

#include "actors/EnemyRobotShooter.h"
#include "platform/Random.h"
#include "platform/nav/NavMeshAgent.h"

using namespace engine;

VT_REGISTER(EnemyRobotMover, 0) {
    c.field("animator", &EnemyRobotMover::animator);
    c.field("maxIdleAnim", &EnemyRobotMover::maxIdleAnim);
    c.method("DisableThings", &EnemyRobotMover::DisableThings);
}

void EnemyRobotMover::start() { startCoroutine(IdleRandomAnimation()); }

Task EnemyRobotMover::IdleRandomAnimation() {
    Animator* a = animator.get();
    if (!a) co_return;
    // The comparison drops the fraction. Going from 0 up to 2 takes about 200 frames at 0.01 each,
    // while going from 2 down to 1 ends after one step, as 1.99 already counts as 1.
    while (static_cast<int>(a->getFloat("Idle")) != random) {
        co_await NextFrame();
        // The animator may have gone during the wait, so it is fetched again before use.
        if (!(a = animator.get())) co_return;
        float idle = a->getFloat("Idle");
        int whole = static_cast<int>(idle);
        if (random > whole) a->setFloat("Idle", idle + 0.01f);
        else if (random < whole) a->setFloat("Idle", idle - 0.01f);
    }
    co_await WaitForSeconds(8);
    random = Random::range(0, maxIdleAnim);
    startCoroutine(IdleRandomAnimation());
}

void EnemyRobotMover::DisableThings() {
    if (EnemyRobotShooter* s = getComponent<EnemyRobotShooter>())
        if (NavMeshAgent* a = s->agent.get()) a->setEnabled(false);
}
