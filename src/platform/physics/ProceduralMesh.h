// The procedural meshes colliders and the navigation mesh can be shaped
// like, in local space: "box" (1 x 1 x 1), "cylinder" (radius 0.5, height 2,
// along y), "plane" (10 x 10 in x-z, facing up), "quad" (1 x 1 in x-y,
// facing -z), "sphere" (radius 0.5), "capsule" (radius 0.5, height 2).
#pragma once

#include <string>
#include <vector>

#include "platform/Math.h"

namespace engine {

struct TriangleMesh {
    std::vector<Vec3> vertices;
    std::vector<int> indices;  // three per triangle, clockwise seen from outside
};

// False when the name is not one of the shapes above.
bool proceduralMesh(const std::string& name, TriangleMesh& out);

}  // namespace engine
