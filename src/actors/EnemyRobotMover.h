// The enemy robot's animation side: owns its animation state machine and
// blends, every 8 s, toward a random idle variant (the float "Idle" moves
// 0.01 per frame until its whole part reaches the variant's number).
#pragma once

#include "platform/Engine.h"
#include "platform/anim/Animator.h"

class EnemyRobotShooter;

class EnemyRobotMover : public engine::Behaviour {
    VT_COMPONENT(EnemyRobotMover)
public:
    engine::Ref<engine::Animator> animator;
    int maxIdleAnim = 1;

    void start() override;
    // Animation event of the knock-down: switches off the robot's navigation
    // agent through the EnemyRobotShooter on this object.
    void DisableThings();

    int idleTarget() const { return random; }

private:
    engine::Task IdleRandomAnimation();
    int random = 0;
};
