/*
 * Applies damage to a robot and, on the lethal hit, shuts its parts down in one pass. It reaches
 * the mover and the navigation agent through the shooter in `eRS`, whose isTarget also decides
 * whether damage counts at all. GameManager's `num` goes up when the robot is enabled and down
 * when it dies.
 */
#include "actors/EnemyFireGroundedRobot.h"

#include "actors/EnemyRobotMover.h"
#include "actors/EnemyRobotShooter.h"
#include "actors/MinimapItem.h"
#include "core/GameManager.h"
#include "core/SpawnLocation.h"
#include "platform/nav/NavMeshAgent.h"
#include "ui/UIManager.h"

using namespace engine;

VT_REGISTER(EnemyFireGroundedRobot, 0) {
    c.field("destroyedEnemy", &EnemyFireGroundedRobot::destroyedEnemy);
    c.field("enemyHealth", &EnemyFireGroundedRobot::enemyHealth);
    c.field("mainCanvas", &EnemyFireGroundedRobot::mainCanvas);
    c.field("healthSlider", &EnemyFireGroundedRobot::healthSlider);
    c.field("blast", &EnemyFireGroundedRobot::blast);
    c.field("destroyPoints", &EnemyFireGroundedRobot::destroyPoints);
    c.field("eRS", &EnemyFireGroundedRobot::eRS);
    c.method("ReduceEnemyHealth", &EnemyFireGroundedRobot::ReduceEnemyHealth);
    c.method("MyUpdate", &EnemyFireGroundedRobot::MyUpdate);
}

void EnemyFireGroundedRobot::onEnable() {
    if (GameManager::instance) GameManager::instance->num += 1;
}

void EnemyFireGroundedRobot::MyUpdate() {
    if (Slider* s = healthSlider.get()) s->setValue(enemyHealth);
}

void EnemyFireGroundedRobot::ReduceEnemyHealth(float damage) {
    EnemyRobotShooter* shooter = eRS.get();
    // A robot with no shooter linked ignores damage too, and its health bar stays as it was.
    if (!shooter || !shooter->isTarget) return;
    enemyHealth -= damage;
    MyUpdate();
    // From 100, two hits of 60 leave 40 and then -20; only the second goes on.
    if (enemyHealth > 0) return;

    Transform& t = transform();
    // This stands before the `dead` check so that a further lethal call still shows a blast,
    // without repeating the reward or the wreck.
    if (GameObject* b = blast.get()) instantiate(*b, t.position() + Vec3{0, kBlastHeight, 0}, Quat{});
    if (dead) return;

    SpawnLocation* where = getComponent<SpawnLocation>();
    if (UIManager::instance) UIManager::instance->AddToReward(destroyPoints, where ? where->GetIndex() : 0);
    if (GameObject* canvas = mainCanvas.get()) canvas->setActive(false);
    t.setParent(nullptr);
    if (MinimapItem* icon = getComponent<MinimapItem>()) icon->DestroyItem(true);

    // The mover is optional: without one the animation steps are skipped and the rest of the death
    // still runs.
    EnemyRobotMover* mover = shooter->eRM.get();
    if (mover) {
        if (Animator* a = mover->animator.get()) {
            a->setBool("Shoot", false);
            a->setTrigger("Dead");
        }
        mover->setEnabled(false);
    }
    if (NavMeshAgent* agent = shooter->agent.get()) agent->setEnabled(false);
    setEnabled(false);

    // Must be set before a further lethal call can arrive, or that call would lower `num` a second
    // time.
    dead = true;
    if (GameObject* wreck = destroyedEnemy.get()) instantiate(*wreck, t.position(), t.rotation());
    if (GameManager::instance) GameManager::instance->num -= 1;
    engine::destroy(&gameObject());
}
