// A player bullet: hurts what it struck by the struck object's tag and is
// removed at its first contact, by collision or by a particle of its
// particle system.
#pragma once

#include "combat/Projectile.h"

class PlayerBulletMover : public Projectile {
    VT_COMPONENT(PlayerBulletMover)
public:
    float enemyDamage = 0.5f;  // to the player, when a bullet strikes an object tagged "Player"

    void onCollisionEnter(const engine::Collision& collision) override;
    void onParticleCollision(engine::GameObject& other) override;
};
