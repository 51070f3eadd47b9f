/*
 * Spends an enemy shot on its first trigger contact that is not a sensing volume: the struck
 * object's tag picks at most one damage row, then the bullet is switched off.
 */
#include "combat/EnemyBullet.h"

#include "combat/Targets.h"
#include "platform/physics/Collider.h"

using namespace engine;
using targets::tag;

VT_REGISTER(EnemyBullet, 0) {}

void EnemyBullet::onTriggerEnter(Collider& other) {
    if (!gameObject().activeSelf()) return;  // a second contact of the same step
    if (targets::isSensingVolume(other)) return;
    const targets::Row table[] = {
        {tag("Player"), targets::player, kDamage},
        {tag("head"), targets::player, kDamage},
    };
    targets::strike(table, other.gameObject());
    gameObject().setActive(false);
}
