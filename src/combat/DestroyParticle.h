// A short-lived enemy shot effect: removes itself after `time` seconds or at
// its first trigger contact, hurting the player by 0.1 when that contact is
// a player part ("Player" or "head").
#pragma once

#include "platform/Engine.h"

class DestroyParticle : public engine::Behaviour {
    VT_COMPONENT(DestroyParticle)
public:
    float time = 3;
    static constexpr float kDamage = 0.1f;

    void start() override;
    void onTriggerEnter(engine::Collider& other) override;
    void Destroy_Particle();
};
