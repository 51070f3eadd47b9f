// A collider shaped like a procedural mesh ("box", "cylinder", "plane",
// "sphere", "capsule", "quad"; see ProceduralMesh.h). A non-convex mesh is
// exact triangles and serves static scenery only; a moving body needs
// `convex` (a non-convex mesh under a dynamic body is treated as convex).
#pragma once

#include <string>

#include "platform/physics/Collider.h"

namespace engine {

class MeshCollider : public Collider {
    VT_COMPONENT(MeshCollider)
public:
    std::string mesh = "box";
    bool convex = false;
    void setConvex(bool on) { convex = on; refresh(); }
    void setMesh(const std::string& m) { mesh = m; refresh(); }
    ShapeDesc shapeDesc() const override;
};

}  // namespace engine
