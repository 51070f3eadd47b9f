#include "platform/render/Mesh.h"

#include <cmath>
#include <cstdio>
#include <map>

namespace engine {

Bounds Bounds::transformed(const Mat4& m) const {
    Bounds out;
    if (empty()) return out;
    // Centre moved, half-extents through the absolute matrix: the same box
    // as the eight corners transformed, without transforming them.
    Vec3 c = m.multiplyPoint3x4(center()), e = extents();
    Vec3 r{std::fabs(m.m[0][0]) * e.x + std::fabs(m.m[1][0]) * e.y + std::fabs(m.m[2][0]) * e.z,
           std::fabs(m.m[0][1]) * e.x + std::fabs(m.m[1][1]) * e.y + std::fabs(m.m[2][1]) * e.z,
           std::fabs(m.m[0][2]) * e.x + std::fabs(m.m[1][2]) * e.y + std::fabs(m.m[2][2]) * e.z};
    out.min = c - r;
    out.max = c + r;
    return out;
}

namespace {

// Low-poly on purpose: flat faces read well at phone size and keep the city cheap.
constexpr int kRoundSegments = 12;
constexpr int kSphereRings = 8;

void addQuad(Mesh& m, Vec3 a, Vec3 b, Vec3 c, Vec3 d, Vec3 n) {
    uint32_t base = static_cast<uint32_t>(m.vertices.size());
    m.vertices.push_back({a, n, {0, 0}});
    m.vertices.push_back({b, n, {1, 0}});
    m.vertices.push_back({c, n, {1, 1}});
    m.vertices.push_back({d, n, {0, 1}});
    // Clockwise seen from the front (left-handed): a b c, a c d.
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) m.indices.push_back(base + i);
}

void makeBox(Mesh& m, Vec3 s) {
    Vec3 h = s * 0.5f;
    // Each face: four corners seen from outside, then its normal.
    addQuad(m, {-h.x, -h.y, h.z}, {-h.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, -h.y, h.z}, {0, 0, 1});
    addQuad(m, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}, {-h.x, -h.y, -h.z}, {0, 0, -1});
    addQuad(m, {h.x, -h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, -h.z}, {h.x, -h.y, -h.z}, {1, 0, 0});
    addQuad(m, {-h.x, -h.y, -h.z}, {-h.x, h.y, -h.z}, {-h.x, h.y, h.z}, {-h.x, -h.y, h.z}, {-1, 0, 0});
    addQuad(m, {-h.x, h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, h.y, h.z}, {-h.x, h.y, h.z}, {0, 1, 0});
    addQuad(m, {-h.x, -h.y, h.z}, {h.x, -h.y, h.z}, {h.x, -h.y, -h.z}, {-h.x, -h.y, -h.z}, {0, -1, 0});
}

void makePlane(Mesh& m, Vec3 s) {
    float hx = s.x * 0.5f, hz = s.z * 0.5f;
    addQuad(m, {-hx, 0, -hz}, {-hx, 0, hz}, {hx, 0, hz}, {hx, 0, -hz}, {0, 1, 0});
}

// A surface of revolution around Y through the profile points (radius, y),
// listed bottom to top; normals are given per profile point.
void makeLathe(Mesh& m, const std::vector<Vec2>& profile, const std::vector<Vec2>& normals) {
    uint32_t base = static_cast<uint32_t>(m.vertices.size());
    const int ring = kRoundSegments + 1;
    for (size_t p = 0; p < profile.size(); ++p) {
        for (int s = 0; s <= kRoundSegments; ++s) {
            float a = 2 * kPi * static_cast<float>(s) / kRoundSegments;
            float cs = std::cos(a), sn = std::sin(a);
            Vec3 pos{profile[p].x * cs, profile[p].y, profile[p].x * sn};
            Vec3 n = Vec3{normals[p].x * cs, normals[p].y, normals[p].x * sn}.normalized();
            m.vertices.push_back({pos, n, {static_cast<float>(s) / kRoundSegments,
                                           static_cast<float>(p) / static_cast<float>(profile.size() - 1)}});
        }
    }
    for (size_t p = 0; p + 1 < profile.size(); ++p)
        for (int s = 0; s < kRoundSegments; ++s) {
            uint32_t a = base + static_cast<uint32_t>(p * ring + s), b = a + 1;
            uint32_t c = a + ring, d = b + ring;
            // Angle grows from +X toward +Z, which is clockwise seen from outside in
            // a left-handed frame looking down; wind so faces point outward.
            for (uint32_t i : {a, c, b, b, c, d}) m.indices.push_back(i);
        }
}

void makeDiscCap(Mesh& m, float r, float y, bool up) {
    uint32_t center = static_cast<uint32_t>(m.vertices.size());
    Vec3 n{0, up ? 1.0f : -1.0f, 0};
    m.vertices.push_back({{0, y, 0}, n, {0.5f, 0.5f}});
    for (int s = 0; s <= kRoundSegments; ++s) {
        float a = 2 * kPi * static_cast<float>(s) / kRoundSegments;
        m.vertices.push_back({{r * std::cos(a), y, r * std::sin(a)}, n,
                              {0.5f + 0.5f * std::cos(a), 0.5f + 0.5f * std::sin(a)}});
    }
    for (int s = 0; s < kRoundSegments; ++s) {
        uint32_t a = center + 1 + static_cast<uint32_t>(s), b = a + 1;
        if (up) { m.indices.push_back(center); m.indices.push_back(b); m.indices.push_back(a); }
        else { m.indices.push_back(center); m.indices.push_back(a); m.indices.push_back(b); }
    }
}

void makeCylinder(Mesh& m, Vec3 s) {
    float r = s.x * 0.5f, h = s.y * 0.5f;
    makeLathe(m, {{r, -h}, {r, h}}, {{1, 0}, {1, 0}});
    makeDiscCap(m, r, h, true);
    makeDiscCap(m, r, -h, false);
}

void makeSphereLike(Mesh& m, float r, float halfStraight) {
    // Rings of a sphere of radius r, split at the equator by a straight part (capsule).
    std::vector<Vec2> prof, nrm;
    for (int i = 0; i <= kSphereRings; ++i) {
        float a = -kPi / 2 + kPi * static_cast<float>(i) / kSphereRings;
        float off = a < 0 ? -halfStraight : halfStraight;
        if (i == kSphereRings / 2 && halfStraight > 0) {
            prof.push_back({r, -halfStraight});
            nrm.push_back({1, 0});
            off = halfStraight;
        }
        prof.push_back({r * std::cos(a), r * std::sin(a) + off});
        nrm.push_back({std::cos(a), std::sin(a)});
    }
    makeLathe(m, prof, nrm);
}

}  // namespace

bool isKnownShape(const std::string& s) {
    return s == "box" || s == "cube" || s == "sphere" || s == "capsule" || s == "cylinder" || s == "plane" ||
           s == "disc";
}

std::shared_ptr<const Mesh> proceduralMesh(const std::string& shape, const Vec3& size) {
    static std::map<std::string, std::shared_ptr<const Mesh>> cache;
    char key[160];
    std::snprintf(key, sizeof key, "%s %g %g %g", shape.c_str(), size.x, size.y, size.z);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    if (!isKnownShape(shape)) return nullptr;
    auto m = std::make_shared<Mesh>();
    m->key = key;
    if (shape == "box" || shape == "cube") makeBox(*m, size);
    else if (shape == "plane") makePlane(*m, size);
    else if (shape == "cylinder") makeCylinder(*m, size);
    else if (shape == "sphere") makeSphereLike(*m, size.x * 0.5f, 0);
    else if (shape == "capsule") {
        float r = size.x * 0.5f;
        makeSphereLike(*m, r, std::max(0.0f, size.y * 0.5f - r));
    } else if (shape == "disc") makeDiscCap(*m, size.x * 0.5f, 0, true);
    for (auto& v : m->vertices) m->bounds.add(v.position);
    cache.emplace(key, m);
    return m;
}

}  // namespace engine
