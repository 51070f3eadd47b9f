// A melee hit volume (the robot's kick and whack). While switched on, every
// trigger contact hurts what it touched by `damage`; after it strikes an
// "Enemy" body it rests for 1 s, during which enemy robots are not hurt
// again, while every other kind of target still is.
#pragma once

#include "platform/Engine.h"

class CombatDamage : public engine::Behaviour {
    VT_COMPONENT(CombatDamage)
public:
    float damage = 0;

    void onTriggerEnter(engine::Collider& other) override;
    void onCollisionEnter(const engine::Collision& collision) override;
    // Delayed call, 1 s after an "Enemy" hit: arms the volume again.
    void DelayHit();

    bool resting() const { return hit; }

private:
    bool hit = false;
};
