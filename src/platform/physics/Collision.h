// What a behaviour is told about a contact with a solid (non-trigger) collider.
// The record describes the OTHER side of the contact; it is valid during the
// callback. Its links are handles, so keeping one past the callback is safe
// (they read as empty once the other side is destroyed).
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/physics/Collider.h"

namespace engine {

class Rigidbody;

struct ContactPoint {
    Vec3 point;             // world position
    Vec3 normal;            // world normal, pointing from the other collider toward this one
    float separation = 0;   // negative when penetrating
};

struct Collision {
    Ref<Collider> collider;      // the other collider
    Ref<GameObject> gameObject;  // the other collider's object
    Ref<Rigidbody> rigidbody;    // the other collider's body (empty for static scenery)
    Vec3 impulse;                // total impulse of the contact during this step (N s)
    Vec3 relativeVelocity;       // velocity of the other side relative to this side, before the step
    std::vector<ContactPoint> contacts;
};

}  // namespace engine
