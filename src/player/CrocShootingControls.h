// The crocodile form: it walks and turns under its own joystick (the
// virtual-input layer's "Horizontal" and "Vertical") through a character
// controller, fires a gun and missiles from two muzzles while the held
// buttons "FireBullets" and "FireMissile" are down, and has three attacks on
// buttons of its own: a sweep with a 10 s cooldown, a flame and a charge.
// Nothing it does costs energy or needs unlocking (becoming it does).
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/anim/Animator.h"
#include "platform/physics/CharacterController.h"
#include "platform/widgets/Image.h"

class CrocShootingControls : public engine::Behaviour {
    VT_COMPONENT(CrocShootingControls)
public:
    static constexpr float kTurnRate = 30;      // degrees per second at full joystick
    static constexpr float kSweepFill = 0.1f;   // of the overlay per second: 10 s
    static constexpr float kSweepLife = 4;      // seconds the sweep's effect stays
    static constexpr float kGunShake = 0.1f, kMissileShake = 0.25f, kShakeTime = 0.25f;

    engine::Ref<engine::CharacterController> controller;  // looked up on the first frame when not set
    engine::Ref<engine::Animator> anim;                   // likewise
    float speed = 100;       // forward speed at full joystick
    float gravity = 10;      // downward speed subtracted per second of frame time
    float missileRate = 0.5f;
    float fireRateSound = 0.2f;
    engine::Ref<engine::GameObject> player_Bullet;  // template
    engine::Ref<engine::GameObject> bulletEffect;   // template
    engine::Ref<engine::GameObject> missile;        // template
    engine::Ref<engine::GameObject> missileEffect;  // template
    std::vector<engine::Ref<engine::GameObject>> bullet_shells;
    std::vector<engine::Ref<engine::Transform>> bullets_spawnPoints;
    engine::Ref<engine::GameObject> sweep;  // template: the sweep's effect
    engine::Ref<engine::GameObject> flame;
    engine::Ref<engine::GameObject> charge;
    engine::Ref<engine::GameObject> sweepButton;  // its child 1 is the cooldown overlay
    bool sweeptimer = false;

    void start() override;
    void update() override;

    void Sweep();
    void SweepDamage();
    void Flame();
    void FlameDamage();
    void Charge();
    void ChargeDamage();
    void DisableEffects();
    void FillTimer();

    engine::Vec3 lastMove() const { return moveDirection; }

private:
    void volley(const engine::Ref<engine::GameObject>& shot, const engine::Ref<engine::GameObject>& flash);
    void shake(float power);
    engine::Image* overlay() const;
    engine::Collider* box() const;

    float nextFireTime = 0;
    float nextFireTimeSound = 0;
    engine::Vec3 moveDirection;
};
