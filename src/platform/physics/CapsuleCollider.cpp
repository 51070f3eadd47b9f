/*
 * Describes itself to the physics system as a capsule by copying its registered fields into a
 * ShapeDesc, leaving scale and centre to that system.
 */
#include "platform/physics/CapsuleCollider.h"

namespace engine {

VT_REGISTER(CapsuleCollider, 0) {
    c.base<Collider>();
    c.field("radius", &CapsuleCollider::radius);
    c.field("height", &CapsuleCollider::height);
    c.field("direction", &CapsuleCollider::direction);
}

ShapeDesc CapsuleCollider::shapeDesc() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Capsule;
    d.radius = radius;
    d.height = height;
    d.direction = direction;
    return d;
}

}  // namespace engine
