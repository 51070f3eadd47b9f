#include "combat/Targets.h"

#include "actors/EnemyFireGroundedRobot.h"
#include "actors/EnemyRobotShooter.h"
#include "combat/PropsFallControl.h"
#include "core/GameManager.h"
#include "platform/physics/Collider.h"

using namespace engine;

namespace targets {

EnemyFireGroundedRobot* robotOn(GameObject& go) { return go.getComponent<EnemyFireGroundedRobot>(); }

EnemyFireGroundedRobot* robotAbove(GameObject& go) { return go.getComponentInParent<EnemyFireGroundedRobot>(); }

bool isSensingVolume(const Collider& c) {
    if (!c.isTrigger) return false;
    if (c.gameObject().getComponent<PropsFallControl>()) return true;
    EnemyRobotShooter* robot = c.gameObject().getComponentInParent<EnemyRobotShooter>();
    return robot && robot->isSensor(c);
}

void hurtPlayer(float damage) {
    if (GameManager::instance) GameManager::instance->ReducePlayerHealth(damage);
}

}  // namespace targets
