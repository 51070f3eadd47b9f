// A crush volume: a fixed heavy blow to what collides with it (120 to the
// player), and to the player's feet entering it as a trigger. It stays.
#pragma once

#include "platform/Engine.h"

class Destroy : public engine::Behaviour {
    VT_COMPONENT(Destroy)
public:
    static constexpr float kPlayerDamage = 120;
    static constexpr float kTargetDamage = 100;
    void onCollisionEnter(const engine::Collision& collision) override;
    void onTriggerEnter(engine::Collider& other) override;
};
