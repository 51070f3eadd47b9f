#include "combat/DestroyParticle.h"

#include "combat/Targets.h"
#include "platform/physics/Collider.h"

using namespace engine;

VT_REGISTER(DestroyParticle, 0) {
    c.field("time", &DestroyParticle::time);
    c.method("Destroy_Particle", &DestroyParticle::Destroy_Particle);
}

void DestroyParticle::start() { invoke("Destroy_Particle", time); }

void DestroyParticle::onTriggerEnter(Collider& other) {
    if (targets::isSensingVolume(other)) return;
    engine::destroy(&gameObject());
    GameObject& go = other.gameObject();
    if (go.compareTag("Player") || go.compareTag("head")) targets::hurtPlayer(kDamage);
}

void DestroyParticle::Destroy_Particle() { engine::destroy(&gameObject()); }
