// How a contact finds the target it hurts. Every damage source decides by
// the tag of the struck object; the helpers here find the receiver the tag
// promises and skip (return null) when the object lacks it.
#pragma once

#include "platform/Engine.h"

namespace engine {
class Collider;
}
class EnemyFireGroundedRobot;

namespace targets {

// "Enemy": an enemy robot body carries the health component on itself.
EnemyFireGroundedRobot* robotOn(engine::GameObject& go);
// "RobotEnemy": the health component on the object or its nearest ancestor.
EnemyFireGroundedRobot* robotAbove(engine::GameObject& go);
// A trigger that only senses (an enemy robot's sensing sphere, the robot's
// prop feeler). It stands for nothing solid, so shots pass through it
// instead of ending on it.
bool isSensingVolume(const engine::Collider& c);
// Hurts the player through the gameplay manager; nothing when there is none.
void hurtPlayer(float damage);

}  // namespace targets
