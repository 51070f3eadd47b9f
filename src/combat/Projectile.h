// What the player's bullets and both kinds of missile share: launched on
// their first frame by an impulse along their forward axis, removed after
// `Lifetime` seconds unless a contact ends them first, and spent by their
// first contact. What each hurts is its own (PlayerBulletMover, Missile).
#pragma once

#include "platform/Engine.h"

class Projectile : public engine::Behaviour {
    VT_COMPONENT(Projectile)
public:
    int Lifetime = 0;  // seconds; set per template
    float Speed = 80;  // magnitude of the launch impulse
    float damage = 10;
    // The impulse along its flight given to a tank it strikes.
    static constexpr float kTankPush = 15;

    void start() override;

protected:
    // True at the first contact only: a projectile handles one contact, even
    // when several arrive in the same physics step.
    bool spend();
    bool spent() const { return spent_; }

private:
    bool spent_ = false;
};
