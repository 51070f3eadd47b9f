#include "combat/EnemyBullet.h"

#include "combat/Targets.h"
#include "platform/physics/Collider.h"

using namespace engine;

VT_REGISTER(EnemyBullet, 0) {}

void EnemyBullet::onTriggerEnter(Collider& other) {
    if (!gameObject().activeSelf()) return;  // a second contact of the same step
    if (targets::isSensingVolume(other)) return;
    GameObject& go = other.gameObject();
    if (go.compareTag("Player") || go.compareTag("head")) targets::hurtPlayer(kDamage);
    gameObject().setActive(false);
}
