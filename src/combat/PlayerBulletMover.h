// A player bullet: hurts what it struck by the struck object's tag and is
// removed at its first contact, by collision or by a particle of its
// particle system. Where it strikes something solid it leaves a spray of
// sparks, or a puff of dust where that is level ground.
#pragma once

#include "combat/Projectile.h"

class PlayerBulletMover : public Projectile {
    VT_COMPONENT(PlayerBulletMover)
public:
    float enemyDamage = 0.5f;  // to the player, when a bullet strikes an object tagged "Player"
    engine::Ref<engine::GameObject> hitEffect;     // template, optional: sparks where it strikes
    engine::Ref<engine::GameObject> groundEffect;  // template, optional: dust where it strikes level ground

    void onCollisionEnter(const engine::Collision& collision) override;
    void onParticleCollision(engine::GameObject& other) override;

private:
    void leaveMark(const engine::Collision& collision);
};
