/*
 * Turns each contact into a table of tags, handlers and damage that targets::strike() applies to
 * the object touched. Solid collisions cover five tags, trigger entries only "foot".
 */
#include "combat/Destroy.h"

#include "combat/Targets.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"

using namespace engine;
using targets::tag;

VT_REGISTER(Destroy, 0) {}

// No blow is remembered, so a body that parts from the volume and collides again is struck again.
void Destroy::onCollisionEnter(const Collision& collision) {
    GameObject* go = collision.gameObject.get();
    if (!go) return;
    // First match wins.
    const targets::Row table[] = {
        {tag("Enemy"), targets::gunner, kTargetDamage},
        {tag("Car"), targets::car, kTargetDamage},
        {tag("EnemyTank"), targets::tank, kTargetDamage},
        {tag("Civilian"), targets::civilian, kTargetDamage},
        {tag("Player"), targets::player, kPlayerDamage},
    };
    targets::strike(table, *go);
}

void Destroy::onTriggerEnter(Collider& other) {
    const targets::Row table[] = {
        {tag("foot"), targets::player, kPlayerDamage},
    };
    targets::strike(table, other.gameObject());
}
