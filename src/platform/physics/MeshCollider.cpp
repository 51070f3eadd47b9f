/*
 * Describes itself as a mesh by name and convexity; the physics system builds the geometry from
 * that description.
 */
#include "platform/physics/MeshCollider.h"

namespace engine {

VT_REGISTER(MeshCollider, 0) {
    c.base<Collider>();
    c.field("mesh", &MeshCollider::mesh);
    c.field("convex", &MeshCollider::convex);
}

ShapeDesc MeshCollider::shapeDesc() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Mesh;
    d.mesh = mesh;
    d.convex = convex;
    return d;
}

}  // namespace engine
