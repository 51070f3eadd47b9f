// A missile, the player's (MissileMover) or an enemy's (EnemyMissileMover):
// a projectile that leaves an impact effect for 1 s where it ends.
#pragma once

#include "combat/Projectile.h"

class Missile : public Projectile {
    VT_COMPONENT(Missile)
public:
    engine::Ref<engine::GameObject> collisionEffect;  // template, optional

protected:
    // Spawns the impact effect at the missile and removes the missile at once.
    void end();
};
