/*
 * Registers the radius as a field and passes it on, unscaled, in a sphere shape description.
 */
#include "platform/physics/SphereCollider.h"

namespace engine {

VT_REGISTER(SphereCollider, 0) {
    c.base<Collider>();
    c.field("radius", &SphereCollider::radius);
}

ShapeDesc SphereCollider::shapeDesc() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Sphere;
    d.radius = radius;
    return d;
}

}  // namespace engine
