// An enemy shot: at its first trigger contact it hurts the player by 0.1 if
// it touched a player part ("Player" or "head"), and is deactivated (not
// destroyed) whatever it touched.
#pragma once

#include "platform/Engine.h"

class EnemyBullet : public engine::Behaviour {
    VT_COMPONENT(EnemyBullet)
public:
    static constexpr float kDamage = 0.1f;
    void onTriggerEnter(engine::Collider& other) override;
};
