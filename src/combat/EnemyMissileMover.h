// An enemy rocket: launched like a bullet; hurts only the player ("Player"),
// then spawns its impact effect for 1 s and is removed, whatever it struck.
#pragma once

#include "platform/Engine.h"

class EnemyMissileMover : public engine::Behaviour {
    VT_COMPONENT(EnemyMissileMover)
public:
    int Lifetime = 0;
    float Speed = 80;
    float damage = 10;
    engine::Ref<engine::GameObject> collisionEffect;  // template, optional

    void start() override;
    void onCollisionEnter(const engine::Collision& collision) override;

private:
    bool spent_ = false;
};
