#include "combat/Targets.h"

#include "actors/EnemyFireGroundedRobot.h"
#include "core/GameManager.h"

using namespace engine;

namespace targets {

EnemyFireGroundedRobot* robotOn(GameObject& go) { return go.getComponent<EnemyFireGroundedRobot>(); }

EnemyFireGroundedRobot* robotAbove(GameObject& go) { return go.getComponentInParent<EnemyFireGroundedRobot>(); }

void hurtPlayer(float damage) {
    if (GameManager::instance) GameManager::instance->ReducePlayerHealth(damage);
}

}  // namespace targets
