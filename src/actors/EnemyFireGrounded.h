// A gunner that fires from where it stands: a gun emplacement or a foot
// soldier. While the player is in range it turns toward the player and fires
// a volley, one shot per muzzle, every `fireRate` seconds, and starts its
// shooting animation once per entry into range. Only the crush volume hurts
// it. At 0 health it credits its points once, collapses (or, with a spark
// effect as its first child, bursts into its loose debris parts) and is
// removed 2 s later.
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/widgets/Slider.h"

namespace engine {
class Animator;
class Rigidbody;
}  // namespace engine

class EnemyFireGrounded : public engine::Behaviour {
    VT_COMPONENT(EnemyFireGrounded)
public:
    engine::Ref<engine::GameObject> bullet;  // template: the shot of each muzzle
    engine::Ref<engine::Transform> target;   // the active player form, refreshed every frame
    std::vector<engine::Ref<engine::Transform>> bulletSpawnLocation;  // the muzzles
    float fireRate = 1;    // seconds between volleys
    float maxRange = 400;  // the firing range squared
    float enemyHealth = 100;
    engine::Ref<engine::GameObject> mainCanvas;  // floating health bar
    engine::Ref<engine::Slider> healthSlider;
    bool lockToY = true;  // turn about the vertical axis only
    int destroyPoints = 10;

    static constexpr float kRemoveAfter = 2;     // seconds from death to removal
    static constexpr float kStopMovingAfter = 7;  // seconds from the first frame

    void start() override;
    void update() override;
    void onAnimatorMove() override;

    void ReduceEnemyHealth(float damage);
    void StopMovement();
    void StartAnimation();
    void StopAnimation();
    void Explode();

    bool isDead() const { return dead; }
    bool isInRangeNow() const { return isInRange; }
    bool shootingStarted() const { return startFire; }

private:
    engine::Ref<engine::Animator> anime;
    engine::Ref<engine::Rigidbody> rb;
    engine::Vec3 playerPos{};
    bool dead = false;
    bool isInRange = false;
    bool startFire = false;
    bool triggerAnime = true;
    float nextFireTime = 0;
};
