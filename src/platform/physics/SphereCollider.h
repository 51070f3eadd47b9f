// A sphere collider of `radius` (scaled by the largest axis of the object's scale).
#pragma once

#include "platform/physics/Collider.h"

namespace engine {

class SphereCollider : public Collider {
    VT_COMPONENT(SphereCollider)
public:
    float radius = 0.5f;
    void setRadius(float r) { radius = r; refresh(); }
    ShapeDesc shapeDesc() const override;
};

}  // namespace engine
