// Triangle meshes on the CPU side: the procedural shapes the game is built
// from ("box", "sphere", "capsule", "cylinder", "plane", and "disc" for blob
// shadows), made once per shape and size and shared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"

namespace engine {

struct Vertex {
    Vec3 position;
    Vec3 normal;
    Vec2 uv;
    Color color = Color::white();  // multiplied with the material colour; batches bake materials here
    float layer = -1;              // the procedural surface layer (Surfaces.h) it is drawn with; -1: none
    float shine = -1;              // the material's shine baked in (batches); -1: the material's own
};

struct Bounds {
    Vec3 min{1e30f, 1e30f, 1e30f};
    Vec3 max{-1e30f, -1e30f, -1e30f};
    bool empty() const { return min.x > max.x; }
    void add(const Vec3& p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    void add(const Bounds& b) {
        if (!b.empty()) { add(b.min); add(b.max); }
    }
    Vec3 center() const { return (min + max) * 0.5f; }
    Vec3 extents() const { return (max - min) * 0.5f; }
    // The box around this one after the affine transform `m`.
    Bounds transformed(const Mat4& m) const;
};

struct Mesh {
    std::string key;  // shape and size, e.g. "box 1 2 1"; identifies the mesh on the graphics side
    bool dynamic = false;  // rebuilt every frame (particles, moving objects): sent again when `revision` changes
    uint64_t revision = 0;
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;
    Bounds bounds;
    size_t triangleCount() const { return indices.size() / 3; }
};

// The shapes by name. `size` is the full extent along x, y, z (a sphere's
// diameter is size.x; a capsule or cylinder has diameter size.x and height
// size.y; a plane lies in XZ with size.x by size.z). Unknown names give
// nullptr (the caller logs it with its context).
std::shared_ptr<const Mesh> proceduralMesh(const std::string& shape, const Vec3& size);
bool isKnownShape(const std::string& shape);

}  // namespace engine
