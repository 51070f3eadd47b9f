// Which shape an object shows: a procedural mesh by name and size
// (see proceduralMesh()). The mesh is made when first asked for.
#pragma once

#include <memory>

#include "platform/Engine.h"
#include "platform/render/Mesh.h"

namespace engine {

class MeshFilter : public Behaviour {
    VT_COMPONENT(MeshFilter)
public:
    std::string mesh = "box";
    Vec3 size{1, 1, 1};

    // The mesh for the current name and size; nullptr (logged once) for an unknown name.
    const Mesh* sharedMesh();
    void setMesh(const std::string& shape, const Vec3& sz) { mesh = shape; size = sz; }

private:
    std::shared_ptr<const Mesh> cached_;
    std::string cachedName_;
    Vec3 cachedSize_;
    bool reported_ = false;
};

}  // namespace engine
