// A capsule moved by displacements (the forms that walk through code rather
// than physics). move() slides along walls, climbs steps up to stepOffset,
// stands on slopes up to slopeLimit degrees and records whether the capsule
// touched ground during that move. It pushes nothing and passes through
// triggers, which see it as a moving collider (trigger events both ways).
// The transform is the truth: moving it teleports the character.
#pragma once

#include "platform/physics/Collider.h"

namespace engine {

class CharacterController : public Collider {
    VT_COMPONENT(CharacterController)
public:
    float radius = 0.5f;
    float height = 2.0f;
    float slopeLimit = 45.0f;
    float stepOffset = 0.3f;
    float skinWidth = 0.02f;

    enum CollisionFlags { None = 0, Sides = 1, Above = 2, Below = 4 };
    // Moves by `displacement` (world units) at once; returns the sides touched.
    int move(const Vec3& displacement);
    bool isGrounded() const { return grounded_; }
    int collisionFlags() const { return flags_; }
    // The displacement actually made by the last move, divided by the step's time.
    Vec3 velocity() const { return velocity_; }

    ShapeDesc shapeDesc() const override;

private:
    bool grounded_ = false;
    int flags_ = 0;
    Vec3 velocity_;
};

}  // namespace engine
