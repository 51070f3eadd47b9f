// A box collider: `size` is the full size in the object's local axes.
#pragma once

#include "platform/physics/Collider.h"

namespace engine {

class BoxCollider : public Collider {
    VT_COMPONENT(BoxCollider)
public:
    Vec3 size{1, 1, 1};
    void setSize(const Vec3& s) { size = s; refresh(); }
    ShapeDesc shapeDesc() const override;
};

}  // namespace engine
