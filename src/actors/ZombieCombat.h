// A zombie's attacking limb: a trigger volume that hurts the player it
// touches, unless its zombie is dead.
#pragma once

#include "platform/Engine.h"

class ZombieAI;

class ZombieCombat : public engine::Behaviour {
    VT_COMPONENT(ZombieCombat)
public:
    float damage = 5;  // per touch

    void awake() override;
    void onTriggerEnter(engine::Collider& other) override;

private:
    engine::Ref<ZombieAI> owner_;  // the zombie this limb belongs to
};
