#include "combat/Destroy.h"

#include "combat/Targets.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"

using namespace engine;
using targets::tag;

VT_REGISTER(Destroy, 0) {}

void Destroy::onCollisionEnter(const Collision& collision) {
    GameObject* go = collision.gameObject.get();
    if (!go) return;
    // First match wins. Not in the city yet, each by kTargetDamage: "Car"
    // (car) between the gunner and the tank, "Civilian" (civilian) after the
    // tank, before "Player".
    const targets::Row table[] = {
        {tag("Enemy"), targets::gunner, kTargetDamage},
        {tag("EnemyTank"), targets::tank, kTargetDamage},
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
