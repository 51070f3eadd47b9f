// A heavy enemy that keeps its whole body turned toward the active player
// form and launches a rocket every `fireRate` seconds while the player is in
// range. It never drives: it moves only when pushed. Destroyed, it leaves a
// wreck under a short blast, credits its points once and lowers the live
// enemy count.
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/widgets/Slider.h"

class EnemyTank : public engine::Behaviour {
    VT_COMPONENT(EnemyTank)
public:
    engine::Ref<engine::GameObject> rocket;  // template: the rocket of each shot
    std::vector<engine::Ref<engine::GameObject>> WeaponsPivot;  // launch points; the first is used
    float maxRange = 1600;  // the firing range squared
    float tankHealth = 200;
    engine::Ref<engine::Slider> healthSlider;
    engine::Ref<engine::Transform> target;  // the active player form, refreshed every frame
    engine::Ref<engine::GameObject> blast;  // template: shown for 2 s at destruction
    float fireRate = 3;  // seconds between rockets
    int destroyPoints = 40;
    engine::Ref<engine::GameObject> destroyedMesh;  // template: the wreck

    static constexpr float kBlastFor = 2;

    void update() override;
    void ReduceEnemyHealth(float damage);

    bool isDead() const { return dead; }
    bool isInRangeNow() const { return isInRange; }

private:
    engine::Vec3 playerPos{};
    bool dead = false;
    float nextFireTime = 0;
    bool isInRange = false;
};
