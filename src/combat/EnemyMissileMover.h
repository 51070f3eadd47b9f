// An enemy rocket: hurts only the player ("Player"), then spawns its impact
// effect for 1 s and is removed, whatever it struck.
#pragma once

#include "combat/Missile.h"

class EnemyMissileMover : public Missile {
    VT_COMPONENT(EnemyMissileMover)
public:
    void onCollisionEnter(const engine::Collision& collision) override;
};
