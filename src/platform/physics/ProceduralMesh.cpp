/*
 * Turns a shape name into triangles appended to one TriangleMesh. Flat shapes go through addQuad,
 * round ones through lathe, which sweeps a list of rings about y and closes open ends. Both index
 * from the current vertex count, so a mesh may already hold other parts. Triangles are ordered so
 * that (second - first) x (third - first) points outwards.
 */
#include "platform/physics/ProceduralMesh.h"

#include <cmath>

namespace engine {

namespace {
// Corners follow the edge in order and the split runs along a-c. For the plane, (0, 0, 10) x (10,
// 0, 10) = (0, 100, 0), so it faces up.
void addQuad(TriangleMesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
    int base = static_cast<int>(m.vertices.size());
    m.vertices.insert(m.vertices.end(), {a, b, c, d});
    m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

void box(TriangleMesh& m, Vec3 h) {
    Vec3 p[8];
    // Bits 0, 1 and 2 of i pick the signs of x, y and z: p[5] is (h.x, -h.y, h.z).
    for (int i = 0; i < 8; ++i) p[i] = {i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z};
    addQuad(m, p[0], p[2], p[3], p[1]);  // -z
    addQuad(m, p[4], p[5], p[7], p[6]);  // +z
    addQuad(m, p[0], p[4], p[6], p[2]);  // -x
    addQuad(m, p[1], p[3], p[7], p[5]);  // +x
    addQuad(m, p[2], p[6], p[7], p[3]);  // +y
    addQuad(m, p[0], p[1], p[5], p[4]);  // -y
}

// A surface of revolution about y: rings of (radius, y) from bottom to top.
void lathe(TriangleMesh& m, const std::vector<std::pair<float, float>>& rings, int segments) {
    int base = static_cast<int>(m.vertices.size());
    for (auto [r, y] : rings)
        for (int s = 0; s < segments; ++s) {
            float a = 2 * kPi * s / segments;
            m.vertices.push_back({r * std::cos(a), y, r * std::sin(a)});
        }
    int n = static_cast<int>(rings.size());
    for (int i = 0; i + 1 < n; ++i)
        for (int s = 0; s < segments; ++s) {
            // The modulo joins the last segment to the first: of 16, s = 15 pairs with 0. Rings
            // given top to bottom would turn the walls inwards.
            int a = base + i * segments + s, b = base + i * segments + (s + 1) % segments;
            int c = a + segments, d = b + segments;
            m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
        }
    // Caps.
    for (int end = 0; end < 2; ++end) {
        int ring = end == 0 ? 0 : n - 1;
        // A ring without radius has closed to a point and leaves no hole to cover.
        if (rings[ring].first <= 0) continue;
        int centre = static_cast<int>(m.vertices.size());
        m.vertices.push_back({0, rings[ring].second, 0});
        for (int s = 0; s < segments; ++s) {
            int a = base + ring * segments + s, b = base + ring * segments + (s + 1) % segments;
            // Opposite orders make the bottom cap face down and the top cap face up.
            if (end == 0) m.indices.insert(m.indices.end(), {centre, a, b});
            else m.indices.insert(m.indices.end(), {centre, b, a});
        }
    }
}
}  // namespace

bool proceduralMesh(const std::string& name, TriangleMesh& out) {
    // Cleared before the name is checked, so an unknown name leaves the mesh empty.
    out = {};
    if (name == "box" || name == "cube") {
        box(out, {0.5f, 0.5f, 0.5f});
    } else if (name == "plane") {
        addQuad(out, {-5, 0, -5}, {-5, 0, 5}, {5, 0, 5}, {5, 0, -5});
    } else if (name == "quad") {
        addQuad(out, {-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0});
    } else if (name == "cylinder") {
        lathe(out, {{0.5f, -1}, {0.5f, 1}}, 16);
    } else if (name == "sphere" || name == "capsule") {
        std::vector<std::pair<float, float>> rings;
        const int steps = 8;
        const bool capsule = name == "capsule";
        for (int i = 0; i <= steps; ++i) {
            float a = -kPi / 2 + kPi * i / steps;
            float r = 0.5f * std::cos(a), y = 0.5f * std::sin(a);
            // The capsule's halves move 0.5 apart. The equator (i = 4) is pushed twice, at y =
            // -0.5 and 0.5, and the straight wall spans the two, giving ten rings from -1 to 1.
            if (capsule) {
                if (i < steps / 2) y -= 0.5f;
                else if (i > steps / 2) y += 0.5f;
                else { rings.push_back({r, y - 0.5f}); y += 0.5f; }
            }
            rings.push_back({r, y});
        }
        lathe(out, rings, 16);
    } else {
        return false;
    }
    return true;
}

}  // namespace engine
