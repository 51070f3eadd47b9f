/*
 * Turns the rocket's first collision into at most one damage call through a one-row table, then
 * ends the rocket through the shared Missile code.
 */
#include "combat/EnemyMissileMover.h"

#include "combat/Targets.h"
#include "platform/physics/Collision.h"

using namespace engine;
using targets::tag;

VT_REGISTER(EnemyMissileMover, 0) { c.base<Missile>(); }

void EnemyMissileMover::onCollisionEnter(const Collision& collision) {
    if (!spend()) return;
    if (GameObject* go = collision.gameObject.get()) {
        const targets::Row table[] = {
            {tag("Player"), targets::player, damage},
        };
        targets::strike(table, *go);
    }
    end();
}
