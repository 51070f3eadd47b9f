/*
 * Moves an upright capsule by displacements. The physics system does the sweeping in
 * moveCharacter, while this class keeps the flags, ground state and velocity of the last move.
 */
#include "platform/physics/CharacterController.h"

#include "platform/Time.h"
#include "platform/physics/PhysicsSystem.h"

namespace engine {

VT_REGISTER(CharacterController, 0) {
    c.base<Collider>();
    c.field("radius", &CharacterController::radius);
    c.field("height", &CharacterController::height);
    c.field("slopeLimit", &CharacterController::slopeLimit);
    c.field("stepOffset", &CharacterController::stepOffset);
    c.field("skinWidth", &CharacterController::skinWidth);
}

ShapeDesc CharacterController::shapeDesc() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Capsule;
    d.radius = radius;
    d.height = height;
    d.direction = 1;
    return d;
}

int CharacterController::move(const Vec3& displacement) {
    Vec3 before = transform().position();
    auto* ps = PhysicsSystem::get();
    // With no physics system, or while inactive, the move is a plain translation that meets
    // nothing and reports no ground.
    if (!ps || !isActiveAndEnabled()) {
        transform().setPosition(before + displacement);
        grounded_ = false;
        flags_ = 0;
    } else {
        flags_ = ps->moveCharacter(this, displacement, grounded_);
    }
    float dt = Time::deltaTime();
    // A step time of zero gives zero velocity instead of a division by zero.
    velocity_ = dt > 0 ? (transform().position() - before) / dt : Vec3{};
    return flags_;
}

}  // namespace engine
