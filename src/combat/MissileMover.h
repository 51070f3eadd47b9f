// A player missile: at its first collision or trigger contact it hurts what
// it struck (enemy robots always take 1000), spawns its impact effect for
// 1 s and is removed.
#pragma once

#include "combat/Missile.h"

class MissileMover : public Missile {
    VT_COMPONENT(MissileMover)
public:
    static constexpr float kRobotDamage = 1000;

    void onCollisionEnter(const engine::Collision& collision) override;
    void onTriggerEnter(engine::Collider& other) override;
};
