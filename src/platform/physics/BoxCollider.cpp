/*
 * Hands the registered box size on as a plain shape description.
 */
#include "platform/physics/BoxCollider.h"

namespace engine {

VT_REGISTER(BoxCollider, 0) {
    c.base<Collider>();
    c.field("size", &BoxCollider::size);
}

ShapeDesc BoxCollider::shapeDesc() const {
    ShapeDesc d;
    d.kind = ShapeDesc::Kind::Box;
    // Passed on unscaled, not halved here.
    d.size = size;
    return d;
}

}  // namespace engine
