/*
 * Applies one physics blast around the object's position when it starts.
 */
#include "combat/ExplosionForce.h"

#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

using namespace engine;

VT_REGISTER(ExplosionForce, 0) {
    c.field("radius", &ExplosionForce::radius);
    c.field("power", &ExplosionForce::power);
}

void ExplosionForce::start() {
    Vec3 p = transform().position();
    // Only a Rigidbody on the collider's own object is pushed; one on a parent is not looked up.
    for (Collider* col : Physics::overlapSphere(p, radius))
        if (Rigidbody* rb = col->gameObject().getComponent<Rigidbody>())
            rb->addExplosionForce(power, p, radius, 3.0f, ForceMode::Force);
    engine::destroy(&gameObject(), 5.0f);
}
