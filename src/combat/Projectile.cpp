/*
 * Launches a projectile, limits its life and lets subclasses claim a single contact through
 * spend().
 */
#include "combat/Projectile.h"

#include "platform/physics/Rigidbody.h"

using namespace engine;

VT_REGISTER(Projectile, 0) {
    c.field("Lifetime", &Projectile::Lifetime);
    c.field("Speed", &Projectile::Speed);
    c.field("damage", &Projectile::damage);
}

void Projectile::start() {
    engine::destroy(&gameObject(), static_cast<float>(Lifetime));
    // Without a Rigidbody no impulse is given, yet the lifetime still runs.
    if (Rigidbody* rb = getComponent<Rigidbody>()) rb->addForce(transform().forward() * Speed, ForceMode::Impulse);
}

bool Projectile::spend() {
    if (spent_) return false;
    spent_ = true;
    return true;
}
