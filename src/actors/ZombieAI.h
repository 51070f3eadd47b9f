// A zombie's body: it shambles after the active player form once the player
// is within range, stands and attacks while touching the player, bleeds and
// reels when shot, and falls dead at 0 health (credited once, removed 3 s
// later). Its attacking limb is a ZombieCombat below it.
#pragma once

#include "platform/Engine.h"
#include "platform/widgets/Slider.h"

namespace engine {
class Animator;
class NavMeshAgent;
}  // namespace engine

class ZombieAI : public engine::Behaviour {
    VT_COMPONENT(ZombieAI)
public:
    // The zombie that started most recently; null once it is gone.
    static inline ZombieAI* instance = nullptr;

    engine::Ref<engine::NavMeshAgent> agent;   // taken from the object on the first frame
    engine::Ref<engine::Animator> anim;        // taken from the object on the first frame
    engine::Ref<engine::GameObject> bloodeffect;  // template: the spurt of a hit
    engine::Ref<engine::Transform> target;     // the active player form, refreshed every frame
    float enemyHealth = 30;
    float maxRange = 900;  // the chase range squared
    bool continousAttack = false;  // keep walking also out of range
    bool isInRange = true;         // false while touching the player
    int destroyPoints = 10;
    bool dead = false;
    engine::Ref<engine::Slider> healthSlider;  // the floating health bar, optional

    static constexpr float kBloodFor = 2;
    static constexpr float kRemoveAfter = 3;
    // Health in this band after a hit shows blood and a hit reaction.
    static constexpr float kBleedLow = 1, kBleedHigh = 5000;

    void start() override;
    void update() override;
    void onDestroy() override;
    void onCollisionEnter(const engine::Collision& collision) override;
    void onCollisionExit(const engine::Collision& collision) override;

    void ReduceEnemyHealth(float damage);

private:
    engine::Vec3 playerPos{};
};
