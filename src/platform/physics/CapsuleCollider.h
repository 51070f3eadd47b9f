// A capsule collider: `height` is the full height including both end caps,
// along `direction` (0 x, 1 y, 2 z).
#pragma once

#include "platform/physics/Collider.h"

namespace engine {

class CapsuleCollider : public Collider {
    VT_COMPONENT(CapsuleCollider)
public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;
    void setRadius(float r) { radius = r; refresh(); }
    void setHeight(float h) { height = h; refresh(); }
    ShapeDesc shapeDesc() const override;
};

}  // namespace engine
