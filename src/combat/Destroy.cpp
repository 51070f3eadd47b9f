#include "combat/Destroy.h"

#include "combat/Targets.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"

using namespace engine;

VT_REGISTER(Destroy, 0) {}

void Destroy::onCollisionEnter(const Collision& collision) {
    // Grounded gunners, cars, tanks and civilians take kTargetDamage when they
    // are in the city; until then only the player is hurt here.
    GameObject* go = collision.gameObject.get();
    if (go && go->compareTag("Player")) targets::hurtPlayer(kPlayerDamage);
}

void Destroy::onTriggerEnter(Collider& other) {
    if (other.gameObject().compareTag("foot")) targets::hurtPlayer(kPlayerDamage);
}
