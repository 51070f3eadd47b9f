#include "platform/render/Surfaces.h"

#include <array>
#include <cmath>
#include <functional>

namespace engine {

namespace {

constexpr int N = Surfaces::kSize;

// ---- painting helpers ------------------------------------------------------
// Every pattern tiles: noise lattices wrap at the layer's edge.

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}
float hash01(uint32_t x, uint32_t y, uint32_t seed) { return static_cast<float>(hash(x, y, seed) & 0xffffff) / 16777215.0f; }

float smooth(float t) { return t * t * (3 - 2 * t); }

// Value noise in 0..1 with `cells` lattice cells across the layer, wrapping.
float noise(float x, float y, int cells, uint32_t seed) {
    float fx = x / N * cells, fy = y / N * cells;
    int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    float tx = smooth(fx - ix), ty = smooth(fy - iy);
    auto at = [&](int cx, int cy) {
        return hash01(static_cast<uint32_t>((cx % cells + cells) % cells), static_cast<uint32_t>((cy % cells + cells) % cells), seed);
    };
    float a = at(ix, iy), b = at(ix + 1, iy), c = at(ix, iy + 1), d = at(ix + 1, iy + 1);
    return lerpUnclamped(lerpUnclamped(a, b, tx), lerpUnclamped(c, d, tx), ty);
}

// Octaves of noise from `cells` up, in 0..1.
float fbm(float x, float y, int cells, int octaves, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * noise(x, y, cells << o, seed + static_cast<uint32_t>(o) * 101u);
        norm += amp;
        amp *= 0.5f;
    }
    return sum / norm;
}

struct Rgba {
    float r, g, b, a;
};
Rgba rgb(float r, float g, float b, float a = 1) { return {r, g, b, a}; }
Rgba mix(const Rgba& x, const Rgba& y, float t) {
    t = clamp01(t);
    return {lerpUnclamped(x.r, y.r, t), lerpUnclamped(x.g, y.g, t), lerpUnclamped(x.b, y.b, t), lerpUnclamped(x.a, y.a, t)};
}
Rgba shade(const Rgba& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Distance in pixels to the nearest line of a grid of `cells` across (wrapping).
float gridDistance(float v, int cells) {
    float step = static_cast<float>(N) / cells;
    float m = std::fmod(v, step);
    return std::min(m, step - m);
}

Pixels paint(const std::function<Rgba(float x, float y)>& f) {
    Pixels p;
    p.width = p.height = N;
    p.rgba.resize(static_cast<size_t>(N) * N * 4);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            Rgba c = f(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
            uint8_t* o = &p.rgba[(static_cast<size_t>(y) * N + x) * 4];
            o[0] = static_cast<uint8_t>(clamp01(c.r) * 255 + 0.5f);
            o[1] = static_cast<uint8_t>(clamp01(c.g) * 255 + 0.5f);
            o[2] = static_cast<uint8_t>(clamp01(c.b) * 255 + 0.5f);
            o[3] = static_cast<uint8_t>(clamp01(c.a) * 255 + 0.5f);
        }
    return p;
}

// ---- the layers ------------------------------------------------------------
// Rows run top to bottom in a picture, and v grows upward on a face: y here
// is measured from the bottom (N - row) where it matters (windows, floors).

Rgba asphalt(float x, float y) {
    float n = fbm(x, y, 8, 4, 11);
    float grit = hash01(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 12);
    float v = 0.24f + (n - 0.5f) * 0.08f + (grit > 0.93f ? 0.07f : grit < 0.05f ? -0.04f : 0.0f);
    return rgb(v, v, v * 1.04f);
}

Rgba road(float x, float y) {
    // x across the road (0..N is kerb to kerb), y along it (one repeat: 8 m).
    float u = x / N, v = y / N;
    Rgba c = asphalt(x, y);
    // Wheel tracks a little darker and smoother.
    for (float track : {0.22f, 0.36f, 0.64f, 0.78f}) c = shade(c, 1 - 0.08f * std::exp(-std::pow((u - track) / 0.03f, 2)));
    float wear = fbm(x, y, 16, 3, 21);
    auto paintLine = [&](float centre, float half, bool dashed, const Rgba& col) {
        float d = std::fabs(u - centre);
        if (d > half || (dashed && v > 0.5f)) return;
        float edge = clamp01((half - d) * N * 0.8f);
        c = mix(c, col, edge * (0.75f + 0.25f * wear));
    };
    Rgba white = rgb(0.93f, 0.93f, 0.9f), yellow = rgb(0.95f, 0.78f, 0.2f);
    paintLine(0.09f, 0.01f, false, white);
    paintLine(0.91f, 0.01f, false, white);
    paintLine(0.5f, 0.013f, true, yellow);
    // Kerb stones at both edges: light concrete with joints every half metre, a dark gutter inside.
    float kerb = std::min(u, 1 - u);
    if (kerb < 0.045f) {
        float joint = gridDistance(y, 16);
        float k = 0.66f + (fbm(x, y, 32, 2, 31) - 0.5f) * 0.1f - (joint < 1.0f ? 0.12f : 0.0f);
        c = rgb(k, k, k * 0.98f);
        if (kerb > 0.038f) c = shade(c, 0.75f);  // the kerb's face, in shade
    } else if (kerb < 0.055f) {
        c = shade(c, 0.7f);  // the gutter
    }
    return c;
}

Rgba pavement(float x, float y) {
    // 2 x 2 slabs per repeat, offset rows, with dark joints.
    int row = static_cast<int>(y / (N / 2));
    float xs = x + (row % 2 ? N / 4.0f : 0.0f);
    int col = static_cast<int>(std::fmod(xs, static_cast<float>(N)) / (N / 2));
    float jx = gridDistance(std::fmod(xs, static_cast<float>(N)), 2), jy = gridDistance(y, 2);
    float slab = 0.62f + (hash01(static_cast<uint32_t>(col), static_cast<uint32_t>(row), 41) - 0.5f) * 0.08f;
    float n = fbm(x, y, 16, 3, 42);
    float v = slab + (n - 0.5f) * 0.06f;
    if (std::min(jx, jy) < 1.6f) v *= 0.72f;
    else if (std::min(jx, jy) < 3.0f) v *= 1.04f;  // worn slab edges catch the light
    return rgb(v * 1.01f, v, v * 0.96f);
}

Rgba grass(float x, float y) {
    float n = fbm(x, y, 4, 5, 51);
    float blades = hash01(static_cast<uint32_t>(x), static_cast<uint32_t>(y / 2), 52);
    Rgba dark = rgb(0.2f, 0.36f, 0.13f), light = rgb(0.42f, 0.6f, 0.24f), dry = rgb(0.55f, 0.56f, 0.28f);
    Rgba c = mix(dark, light, n * 1.3f - 0.15f);
    c = mix(c, dry, clamp01((fbm(x, y, 2, 3, 53) - 0.62f) * 3));
    return shade(c, 0.9f + blades * 0.2f);
}

Rgba water(float x, float y) {
    // Soft ripples: a sum of waves that each fit the layer a whole number of times.
    float u = x / N * 2 * kPi, v = y / N * 2 * kPi;
    float w = std::sin(u * 3 + std::sin(v * 2) * 1.3f) + std::sin(v * 4 + std::sin(u * 3) * 1.1f) +
              0.5f * std::sin((u + v) * 5);
    float n = fbm(x, y, 8, 3, 61);
    float k = clamp01(0.5f + w * 0.16f + (n - 0.5f) * 0.3f);
    Rgba deep = rgb(0.07f, 0.25f, 0.42f), shallow = rgb(0.2f, 0.5f, 0.66f), crest = rgb(0.75f, 0.9f, 0.95f);
    Rgba c = mix(deep, shallow, k);
    return mix(c, crest, clamp01((k - 0.8f) * 4));
}

// Four windows per repeat (2 bays x 2 floors), each with its own blind and
// reflection, in a wall that takes the material's colour.
Rgba facadeWith(float x, float y, bool brick) {
    float up = y;  // rows grow with v, which grows upward on a face
    int bay = static_cast<int>(x / (N / 2)), floor = static_cast<int>(up / (N / 2));
    float bx = std::fmod(x, N / 2.0f) / (N / 2.0f), by = std::fmod(up, N / 2.0f) / (N / 2.0f);
    float n = fbm(x, y, 16, 3, brick ? 71u : 72u);
    Rgba wall;
    if (brick) {
        // Bricks of 8 rows per floor, half-offset courses, the mortar pale.
        int course = static_cast<int>(up / 8);
        float bxo = x + (course % 2 ? 8.0f : 0.0f);
        float mj = std::min(std::fmod(bxo, 16.0f), 16 - std::fmod(bxo, 16.0f));
        float mh = std::min(std::fmod(up, 8.0f), 8 - std::fmod(up, 8.0f));
        float b = 0.82f + (hash01(static_cast<uint32_t>(bxo / 16), static_cast<uint32_t>(course), 73) - 0.5f) * 0.22f;
        wall = mj < 0.9f || mh < 0.9f ? rgb(0.95f, 0.93f, 0.88f, 0.35f) : rgb(b, b * 0.97f, b * 0.95f, 1);
    } else {
        float v = 0.9f + (n - 0.5f) * 0.1f;
        wall = rgb(v, v, v, 1);
        if (by < 0.04f) wall = shade(wall, 0.78f);  // the floor slab's edge
    }
    // The window: glass 0.22..0.78 across, 0.3..0.86 up, in a frame.
    float x0 = 0.22f, x1 = 0.78f, y0 = 0.3f, y1 = 0.86f;
    float frame = 0.025f;
    bool inFrame = bx > x0 - frame && bx < x1 + frame && by > y0 - frame && by < y1 + frame;
    if (!inFrame) {
        // A sill under the window, lighter, and a little shadow under it.
        if (bx > x0 - 0.05f && bx < x1 + 0.05f && by > y0 - 0.07f && by < y0 - frame) wall = shade(wall, 1.08f);
        else if (bx > x0 - 0.05f && bx < x1 + 0.05f && by > y0 - 0.1f && by < y0 - 0.07f) wall = shade(wall, 0.8f);
        return wall;
    }
    bool glass = bx > x0 && bx < x1 && by > y0 && by < y1;
    if (!glass) return brick ? rgb(0.92f, 0.92f, 0.9f, 0) : rgb(0.3f, 0.32f, 0.35f, 0);
    float gx = (bx - x0) / (x1 - x0), gy = (by - y0) / (y1 - y0);
    float mullion = std::fabs(gx - 0.5f);
    if (mullion < 0.02f) return rgb(0.3f, 0.32f, 0.35f, 0);
    uint32_t which = static_cast<uint32_t>(bay + floor * 2);
    float blind = 0.15f + 0.6f * hash01(which, 1, brick ? 74u : 75u);  // how far the blind is down
    Rgba sky = rgb(0.5f, 0.64f, 0.78f, 0), dark = rgb(0.1f, 0.14f, 0.2f, 0);
    // A reflection: lighter toward the top, with a diagonal streak.
    float streak = std::exp(-std::pow((gx + gy * 0.6f - 0.7f) / 0.12f, 2)) * 0.5f;
    Rgba c = mix(dark, sky, gy * 0.7f + streak);
    if (gy > 1 - blind) c = mix(rgb(0.78f, 0.74f, 0.62f, 0), c, 0.35f);  // the blind behind the glass
    if (hash01(which, 2, 76) > 0.8f) c = mix(c, rgb(1.0f, 0.86f, 0.55f, 0), 0.45f);  // a lamp on inside
    return c;
}
Rgba facade(float x, float y) { return facadeWith(x, y, false); }
Rgba brickFacade(float x, float y) { return facadeWith(x, y, true); }

Rgba roof(float x, float y) {
    float n = fbm(x, y, 8, 4, 81);
    float grit = hash01(static_cast<uint32_t>(x), static_cast<uint32_t>(y), 82);
    float v = 0.58f + (n - 0.5f) * 0.16f + (grit > 0.9f ? 0.05f : 0.0f);
    // A parapet round the edge of every repeat reads as roof slabs.
    if (std::min(gridDistance(x, 2), gridDistance(y, 2)) < 1.5f) v *= 0.8f;
    return rgb(v, v * 0.99f, v * 0.96f, 0.5f);
}

Rgba concrete(float x, float y) {
    float n = fbm(x, y, 8, 4, 91);
    float v = 0.7f + (n - 0.5f) * 0.12f;
    if (std::min(gridDistance(x, 1), gridDistance(y, 2)) < 1.2f) v *= 0.78f;
    // Tie holes of cast panels.
    float hx = std::fmod(x, N / 4.0f) - N / 8.0f, hy = std::fmod(y, N / 4.0f) - N / 8.0f;
    if (hx * hx + hy * hy < 4) v *= 0.7f;
    return rgb(v, v, v * 0.98f, 0.8f);
}

Rgba metal(float x, float y) {
    // Brushed panels with seams and rivets.
    float brush = fbm(x * 0.1f, y * 4, 4, 3, 101);  // streaks along x
    float v = 0.78f + (brush - 0.5f) * 0.14f;
    float seam = std::min(gridDistance(x, 2), gridDistance(y, 2));
    if (seam < 1.2f) v *= 0.55f;
    else if (seam < 2.4f) v *= 1.1f;
    float rx = std::fmod(x, N / 8.0f) - 8.0f, ry = std::fmod(y, N / 2.0f) - 8.0f;
    if (rx * rx + ry * ry < 5) v *= 1.2f;
    return rgb(v, v, v, 1);
}

Rgba wood(float x, float y) {
    // Planks along x, with grain.
    int plank = static_cast<int>(y / (N / 4));
    float grain = std::sin((y + fbm(x, y, 4, 3, 111) * 40) * 0.6f) * 0.5f + 0.5f;
    float p = 0.85f + (hash01(static_cast<uint32_t>(plank), 0, 112) - 0.5f) * 0.2f;
    float v = p * (0.8f + grain * 0.2f);
    if (gridDistance(y, 4) < 1.5f) v *= 0.55f;
    return rgb(v, v, v, 1);
}

Rgba foliage(float x, float y) {
    float n = fbm(x, y, 8, 4, 121);
    float leaves = noise(x, y, 64, 122);
    Rgba dark = rgb(0.12f, 0.3f, 0.1f), light = rgb(0.36f, 0.58f, 0.2f);
    Rgba c = mix(dark, light, n * 0.9f + leaves * 0.4f - 0.15f);
    return rgb(c.r, c.g, c.b, 0.6f);
}

Rgba bark(float x, float y) {
    float streak = fbm(x * 4, y * 0.25f, 4, 4, 131);
    float v = 0.75f + (streak - 0.5f) * 0.5f;
    return rgb(v, v * 0.95f, v * 0.9f, 1);
}

struct LayerDef {
    SurfaceLayer info;
    Rgba (*paint)(float, float);
};

const std::vector<LayerDef>& defs() {
    static const std::vector<LayerDef> d = {
        {{"asphalt", {4, 4}}, asphalt},    {{"road", {1, 8}}, road},         {{"pavement", {2, 2}}, pavement},
        {{"grass", {4, 4}}, grass},        {{"water", {6, 6}}, water},       {{"facade", {7, 7}}, facade},
        {{"brick", {7, 7}}, brickFacade},  {{"roof", {8, 8}}, roof},         {{"concrete", {3, 3}}, concrete},
        {{"metal", {1, 1}}, metal},        {{"wood", {1, 1}}, wood},         {{"foliage", {2, 2}}, foliage},
        {{"bark", {1, 2}}, bark},
    };
    return d;
}

int layerIndex(const char* name) {
    const auto& d = defs();
    for (size_t i = 0; i < d.size(); ++i)
        if (std::string(d[i].info.name) == name) return static_cast<int>(i);
    return 0;
}

}  // namespace

const std::vector<SurfaceLayer>& Surfaces::layers() {
    static const std::vector<SurfaceLayer> out = [] {
        std::vector<SurfaceLayer> v;
        for (const LayerDef& d : defs()) v.push_back(d.info);
        return v;
    }();
    return out;
}

const Pixels& Surfaces::pixels(int i) {
    static std::vector<Pixels> painted(defs().size());
    const size_t k = static_cast<size_t>(clampInt(i, 0, static_cast<int>(defs().size()) - 1));
    if (painted[k].rgba.empty()) painted[k] = paint(defs()[k].paint);
    return painted[k];
}

const Surface* Surfaces::find(const std::string& name) {
    static const std::vector<Surface> all = [] {
        auto s = [](const char* n, const char* side, const char* top, bool across = false) {
            return Surface{n, layerIndex(side), layerIndex(top), across};
        };
        return std::vector<Surface>{
            s("asphalt", "asphalt", "asphalt"),  s("road", "asphalt", "road", true), s("pavement", "concrete", "pavement"),
            s("grass", "grass", "grass"),        s("water", "water", "water"),      s("facade", "facade", "roof"),
            s("brick", "brick", "roof"),         s("roof", "roof", "roof"),         s("concrete", "concrete", "concrete"),
            s("metal", "metal", "metal"),        s("wood", "wood", "wood"),         s("foliage", "foliage", "foliage"),
            s("bark", "bark", "bark"),
        };
    }();
    for (const Surface& s : all)
        if (s.name == name) return &s;
    return nullptr;
}

std::string Surfaces::names() {
    return "asphalt, road, pavement, grass, water, facade, brick, roof, concrete, metal, wood, foliage, bark";
}

int Surfaces::waterLayer() { return layerIndex("water"); }

Vec2 Surfaces::uv(const Surface& s, Vec3 p, Vec3 n, Vec3 lo, Vec3 hi, float* layer) {
    Vec3 an{std::fabs(n.x), std::fabs(n.y), std::fabs(n.z)};
    Vec3 size = hi - lo, q = p - lo;
    const bool top = an.y >= an.x && an.y >= an.z;
    const int li = top ? s.topLayer : s.sideLayer;
    *layer = static_cast<float>(li);
    const Vec2 tile = layers()[static_cast<size_t>(li)].tile;
    // The face's two axes: (x, z) on top, along the face and up on the sides.
    float a, b, sa, sb;
    if (top) { a = q.x; b = q.z; sa = size.x; sb = size.z; }
    else if (an.x >= an.z) { a = q.z; b = q.y; sa = size.z; sb = size.y; }
    else { a = q.x; b = q.y; sa = size.x; sb = size.y; }
    if (s.across && top) {
        // Across the narrower side once, along the longer in repeats.
        if (sa > sb) { std::swap(a, b); std::swap(sa, sb); }
        return {sa > 0 ? a / sa : 0, b / tile.y};
    }
    // A whole number of repeats over the face, so patterns meet its edges.
    auto fit = [](float along, float extent, float t) {
        if (extent <= 0 || t <= 0) return along;
        float repeats = std::max(1.0f, std::round(extent / t));
        return along / extent * repeats;
    };
    return {fit(a, sa, tile.x), fit(b, sb, tile.y)};
}

}  // namespace engine
