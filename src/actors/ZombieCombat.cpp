#include "actors/ZombieCombat.h"

#include "actors/ZombieAI.h"
#include "core/GameManager.h"
#include "platform/physics/Collider.h"

using namespace engine;

VT_REGISTER(ZombieCombat, 0) { c.field("damage", &ZombieCombat::damage); }

void ZombieCombat::awake() { owner_ = gameObject().getComponentInParent<ZombieAI>(); }

void ZombieCombat::onTriggerEnter(Collider& other) {
    if (!other.gameObject().compareTag("Player")) return;
    // The limb answers to its own zombie: a dead one's arm no longer bites,
    // and a live one's still does when another zombie has just died. A limb
    // that is not under a zombie follows the zombie that started last.
    ZombieAI* zombie = owner_.get();
    if (!zombie) zombie = ZombieAI::instance;
    if (!zombie || zombie->dead) return;
    if (GameManager::instance) GameManager::instance->ReducePlayerHealth(damage);
}
