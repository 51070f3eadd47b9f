// The enemy robot's health, health bar and death. A robot that has not yet
// noticed a target cannot be hurt. At 0 health or below it credits its
// points once, leaves its wreck under a blast and is removed; every lethal
// call shows a blast.
#pragma once

#include "platform/Engine.h"
#include "platform/widgets/Slider.h"

class EnemyRobotShooter;

class EnemyFireGroundedRobot : public engine::Behaviour {
    VT_COMPONENT(EnemyFireGroundedRobot)
public:
    engine::Ref<engine::GameObject> destroyedEnemy;  // template: the wreck
    float enemyHealth = 100;
    engine::Ref<engine::GameObject> mainCanvas;  // floating health bar
    engine::Ref<engine::Slider> healthSlider;
    engine::Ref<engine::GameObject> blast;  // template: removes itself
    int destroyPoints = 10;
    engine::Ref<EnemyRobotShooter> eRS;

    static constexpr float kBlastHeight = 3.5f;

    void onEnable() override;
    void ReduceEnemyHealth(float damage);
    // Shows enemyHealth on the health bar.
    void MyUpdate();

    bool isDead() const { return dead; }

private:
    bool dead = false;
};
