// A player bullet: launched on its first frame by an impulse along its
// forward axis, removed after `Lifetime` seconds or at its first contact,
// hurting what it struck by the struck object's tag.
#pragma once

#include "platform/Engine.h"

class PlayerBulletMover : public engine::Behaviour {
    VT_COMPONENT(PlayerBulletMover)
public:
    int Lifetime = 0;
    float Speed = 80;
    float damage = 10;
    float enemyDamage = 0.5f;  // to the player, when a bullet strikes an object tagged "Player"

    void start() override;
    void onCollisionEnter(const engine::Collision& collision) override;
    void onParticleCollision(engine::GameObject& other) override;

private:
    bool spent_ = false;  // one contact only, even when several arrive in the same step
};
