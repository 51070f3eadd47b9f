/*
 * Ends a shot at its timer or at its first contact that counts, whichever comes first.
 */
#include "combat/DestroyParticle.h"

#include "combat/Targets.h"
#include "platform/physics/Collider.h"

using namespace engine;
using targets::tag;

VT_REGISTER(DestroyParticle, 0) {
    c.field("time", &DestroyParticle::time);
    c.method("Destroy_Particle", &DestroyParticle::Destroy_Particle);
}

void DestroyParticle::start() { invoke("Destroy_Particle", time); }

void DestroyParticle::onTriggerEnter(Collider& other) {
    // Sensing volumes are ignored; otherwise a shot would vanish at the edge of one before
    // reaching a body.
    if (targets::isSensingVolume(other)) return;
    engine::destroy(&gameObject());
    const targets::Row table[] = {
        {tag("Player"), targets::player, kDamage},
        {tag("head"), targets::player, kDamage},
    };
    targets::strike(table, other.gameObject());
}

void DestroyParticle::Destroy_Particle() { engine::destroy(&gameObject()); }
