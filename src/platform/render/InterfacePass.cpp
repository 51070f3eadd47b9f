#include "platform/render/InterfacePass.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unordered_map>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/render/Camera.h"
#include "platform/render/Font.h"
#include "platform/render/PictureStyles.h"
#include "platform/render/Renderer.h"
#include "platform/render/Texture2D.h"
#include "platform/widgets/Canvas.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Overlay.h"
#include "platform/widgets/Text.h"
#include "platform/widgets/Toast.h"
#include "platform/window/KeyBinding.h"
#include "platform/window/KeyboardControls.h"

namespace engine {

namespace {

constexpr int kPieSegments = 48;  // over a full turn

// A pie of `degrees` from the top of `r`, clockwise or not, reaching the
// rectangle's edges (radial fills: the cooldown overlay of a button).
void queuePie(Renderer& out, const UiRect& r, float degrees, bool clockwise, const Color& c, const std::string& pic) {
    if (degrees <= 0) return;
    Vec2 ctr = r.center();
    float hw = r.width * 0.5f, hh = r.height * 0.5f;
    auto edge = [&](float deg) {
        float a = deg * kDeg2Rad * (clockwise ? 1.0f : -1.0f);
        float dx = std::sin(a), dy = std::cos(a);
        float t = std::min(std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e30f, std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e30f);
        return Vec2{ctr.x + dx * t, ctr.y + dy * t};
    };
    auto uvOf = [&](Vec2 p) { return Vec2{(p.x - r.x) / r.width, 1 - (p.y - r.y) / r.height}; };
    std::vector<UiVertex> tris;
    int steps = std::max(1, static_cast<int>(std::ceil(degrees / 360.0f * kPieSegments)));
    // Corners are crossed at 45° multiples of a square; step through them exactly enough.
    Vec2 prev = edge(0);
    Vec2 cuv = uvOf(ctr);
    for (int i = 1; i <= steps; ++i) {
        Vec2 p = edge(degrees * static_cast<float>(i) / steps);
        Vec2 a = uvOf(prev), b = uvOf(p);
        tris.push_back({ctr.x, ctr.y, cuv.x, cuv.y, c});
        tris.push_back({prev.x, prev.y, a.x, a.y, c});
        tris.push_back({p.x, p.y, b.x, b.y, c});
        prev = p;
    }
    out.uiTriangles(tris, pic);
}

// ---- pictures drawn by name ----------------------------------------------
// A picture with a file (assets/textures/<name>.png) is drawn from it; the
// others are drawn here in the style the assets' picture table gives their
// name (PictureStyles), in its colours times the tint.

bool hasPictureFile(const std::string& name) {
    // Asked for every picture of every frame: the answers are kept per
    // assets folder, keyed by the picture's name.
    static std::string folder;
    static std::unordered_map<std::string, bool> known;
    if (!Engine::exists()) return false;
    const std::string& assets = Engine::current().config().assetsDir;
    if (assets != folder) {
        folder = assets;
        known.clear();
    }
    auto it = known.find(name);
    if (it != known.end()) return it->second;
    bool plain = name.find('/') == std::string::npos && name.find("..") == std::string::npos;
    std::error_code ec;
    return known[name] = plain && std::filesystem::is_regular_file(assets + "/textures/" + name + ".png", ec);
}

// The picture table of the assets (pictures.json), read when the assets
// folder is first drawn from; a broken table is reported once and what
// could be read is used.
const PictureStyles& pictureStyles() {
    static std::string folder;
    static bool loaded = false;
    static PictureStyles styles;
    if (!Engine::exists()) return styles;
    const Engine& engine = Engine::current();
    const std::string& assets = engine.config().assetsDir;
    if (loaded && assets == folder) return styles;
    folder = assets;
    loaded = true;
    styles = PictureStyles();
    const std::string file = assets + "/pictures.json";
    if (!std::filesystem::exists(file)) return styles;
    nlohmann::json data;
    std::string err;
    if (!engine.scenes().readJsonFile("pictures.json", data, &err)) {
        Log::error(err + " (pictures without a file are drawn as rectangles in their tint)");
        return styles;
    }
    std::vector<std::string> errors;
    styles = PictureStyles::parse(data, file, errors);
    for (const std::string& e : errors) Log::error(e);
    return styles;
}

// What a picture name is drawn as: from a texture or a file, or in the
// style of the picture table (with its label). Asked for every picture of
// every frame; answered once per name, again when a texture is made or goes,
// and afresh for another assets folder (whose table and files differ).
struct ResolvedPicture {
    uint64_t textures = ~uint64_t(0);  // Texture2D::generation() when resolved
    bool file = false;
    const PictureStyle* style = nullptr;
    std::string label;
};
const ResolvedPicture& resolvePicture(const std::string& name) {
    static std::string folder;
    static std::unordered_map<std::string, ResolvedPicture> memo;
    static ResolvedPicture none;
    if (!Engine::exists()) return none;
    const std::string& assets = Engine::current().config().assetsDir;
    if (assets != folder) {
        folder = assets;
        memo.clear();
    }
    ResolvedPicture& r = memo[name];
    if (r.textures != Texture2D::generation()) {
        r.textures = Texture2D::generation();
        r.file = Texture2D::find(name) || hasPictureFile(name);
        r.style = r.file ? nullptr : pictureStyles().find(name);
        r.label = r.style ? r.style->labelFor(name) : std::string();
    }
    return r;
}

Color times(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// Discs and rings by rectangle, ring and colour: the same buttons draw the
// same discs every frame, so their triangles are made once and handed to the
// renderer as they are (uiKeptTriangles). Let go between frames only.
struct EllipseKey {
    float v[9];
    bool operator==(const EllipseKey& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};
struct EllipseKeyHash {
    size_t operator()(const EllipseKey& k) const { return hashFloats(k.v, 9); }
};
std::unordered_map<EllipseKey, std::vector<UiVertex>, EllipseKeyHash>& keptEllipses() {
    static thread_local std::unordered_map<EllipseKey, std::vector<UiVertex>, EllipseKeyHash> kept;
    return kept;
}

void queueEllipse(Renderer& out, const UiRect& r, float inner, const Color& c) {
    // A disc (inner 0) or a ring (inner = fraction of the radius left empty).
    auto& kept = keptEllipses();
    const EllipseKey key{{r.x, r.y, r.width, r.height, inner, c.r, c.g, c.b, c.a}};
    if (auto it = kept.find(key); it != kept.end()) {
        out.uiKeptTriangles(it->second, "");
        return;
    }
    constexpr int kSeg = 40;
    struct Circle {
        float cs[kSeg + 1], sn[kSeg + 1];
        Circle() {
            for (int i = 0; i <= kSeg; ++i) {
                float a = 2 * kPi * static_cast<float>(i) / kSeg;
                cs[i] = std::cos(a);
                sn[i] = std::sin(a);
            }
        }
    };
    static const Circle unit;
    Vec2 ctr = r.center();
    float rx = r.width * 0.5f, ry = r.height * 0.5f;
    std::vector<UiVertex>& tris = kept[key];
    tris.reserve(kSeg * 6);
    for (int i = 0; i < kSeg; ++i) {
        Vec2 o0{ctr.x + unit.cs[i] * rx, ctr.y + unit.sn[i] * ry};
        Vec2 o1{ctr.x + unit.cs[i + 1] * rx, ctr.y + unit.sn[i + 1] * ry};
        if (inner <= 0) {
            tris.insert(tris.end(), {{ctr.x, ctr.y, 0, 0, c}, {o0.x, o0.y, 0, 0, c}, {o1.x, o1.y, 0, 0, c}});
        } else {
            Vec2 i0{ctr.x + unit.cs[i] * rx * inner, ctr.y + unit.sn[i] * ry * inner};
            Vec2 i1{ctr.x + unit.cs[i + 1] * rx * inner, ctr.y + unit.sn[i + 1] * ry * inner};
            tris.insert(tris.end(), {{i0.x, i0.y, 0, 0, c}, {o0.x, o0.y, 0, 0, c}, {o1.x, o1.y, 0, 0, c},
                                     {i0.x, i0.y, 0, 0, c}, {o1.x, o1.y, 0, 0, c}, {i1.x, i1.y, 0, 0, c}});
        }
    }
    out.uiKeptTriangles(tris, "");
}

// ---- rounded shapes --------------------------------------------------------
// Rounded rectangles as triangles: the fill out to half a feather inside the
// edge and a strip fading to nothing over the feather round it, so edges are
// smooth without multisampling (and a wide feather is a soft shadow). The
// colour runs from `bottom` to `top` over the height. Kept between frames
// like the discs, by everything that shapes them.
struct RoundedKey {
    float v[16];
    bool operator==(const RoundedKey& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
};
struct RoundedKeyHash {
    size_t operator()(const RoundedKey& k) const {
        size_t h = 1469598103934665603ULL;
        const unsigned char* b = reinterpret_cast<const unsigned char*>(k.v);
        for (size_t i = 0; i < sizeof k.v; ++i) h = (h ^ b[i]) * 1099511628211ULL;
        return h;
    }
};
std::unordered_map<RoundedKey, std::vector<UiVertex>, RoundedKeyHash>& keptRounded() {
    static thread_local std::unordered_map<RoundedKey, std::vector<UiVertex>, RoundedKeyHash> kept;
    return kept;
}

void queueRounded(Renderer& out, const UiRect& r, float radius, const Color& top, const Color& bottom, float feather) {
    if (r.width <= 0 || r.height <= 0 || (top.a <= 0 && bottom.a <= 0)) return;
    radius = std::clamp(radius, 0.0f, std::min(r.width, r.height) * 0.5f);
    const RoundedKey key{{r.x, r.y, r.width, r.height, radius, feather, top.r, top.g, top.b, top.a, bottom.r, bottom.g,
                          bottom.b, bottom.a, 0, 0}};
    auto& kept = keptRounded();
    if (auto it = kept.find(key); it != kept.end()) {
        out.uiKeptTriangles(it->second, "");
        return;
    }
    constexpr int kCornerSteps = 6;
    const float half = feather * 0.5f;
    // The outline grown by `grow` (negative: shrunk), counter-clockwise from the top right corner.
    auto outline = [&](float grow, std::vector<Vec2>& pts) {
        float rad = std::max(0.0f, radius + grow);
        const Vec2 centres[4] = {{r.xMax() - radius, r.yMax() - radius},
                                 {r.x + radius, r.yMax() - radius},
                                 {r.x + radius, r.y + radius},
                                 {r.xMax() - radius, r.y + radius}};
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i <= kCornerSteps; ++i) {
                float a = (static_cast<float>(c) + static_cast<float>(i) / kCornerSteps) * kPi * 0.5f;
                // Where the corner has no rounding the grown outline is still a square corner.
                Vec2 dir{std::cos(a), std::sin(a)};
                float reach = radius > 0 ? rad : grow * std::sqrt(2.0f);
                if (radius <= 0) dir = Vec2{c == 0 || c == 3 ? 1.0f : -1.0f, c < 2 ? 1.0f : -1.0f} * (1 / std::sqrt(2.0f));
                pts.push_back({centres[c].x + dir.x * reach, centres[c].y + dir.y * reach});
            }
    };
    auto colourAt = [&](Vec2 p, float alpha) {
        float t = clamp01((p.y - r.y) / r.height);
        Color c{lerpUnclamped(bottom.r, top.r, t), lerpUnclamped(bottom.g, top.g, t), lerpUnclamped(bottom.b, top.b, t),
                lerpUnclamped(bottom.a, top.a, t)};
        c.a *= alpha;
        return c;
    };
    std::vector<Vec2> inner, outer;
    outline(-half, inner);
    outline(half, outer);
    std::vector<UiVertex>& tris = kept[key];
    const Vec2 ctr = r.center();
    const Color cc = colourAt(ctr, 1);
    const size_t n = inner.size();
    for (size_t i = 0; i < n; ++i) {
        size_t j = (i + 1) % n;
        Color ci = colourAt(inner[i], 1), cj = colourAt(inner[j], 1);
        tris.insert(tris.end(), {{ctr.x, ctr.y, 0, 0, cc}, {inner[i].x, inner[i].y, 0, 0, ci}, {inner[j].x, inner[j].y, 0, 0, cj}});
        if (feather > 0) {
            Color oi = colourAt(outer[i], 0), oj = colourAt(outer[j], 0);
            tris.insert(tris.end(), {{inner[i].x, inner[i].y, 0, 0, ci}, {outer[i].x, outer[i].y, 0, 0, oi},
                                     {outer[j].x, outer[j].y, 0, 0, oj}, {inner[i].x, inner[i].y, 0, 0, ci},
                                     {outer[j].x, outer[j].y, 0, 0, oj}, {inner[j].x, inner[j].y, 0, 0, cj}});
        }
    }
    out.uiKeptTriangles(tris, "");
}

Color scaled(const Color& c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }
Color lighter(const Color& c, float k) { return {c.r + (1 - c.r) * k, c.g + (1 - c.g) * k, c.b + (1 - c.b) * k, c.a}; }

// A soft shadow under a shape of `r` with corners of `radius`: `depth` pixels down.
void queueShadow(Renderer& out, const UiRect& r, float radius, float depth, float alpha) {
    if (alpha <= 0) return;
    float blur = std::max(2.0f, depth * 2.2f);
    UiRect s{r.x, r.y - depth, r.width, r.height};
    Color c{0, 0, 0, alpha};
    queueRounded(out, s, radius, c, c, blur);
}

// A framed rounded rectangle: the frame in `line`, the inside `edge` pixels in,
// lighter at the top by `sheen`.
void queueRoundedFramed(Renderer& out, const UiRect& r, float radius, const Color& fill, const Color& line, float edge,
                        float sheen) {
    if (line.a > 0) queueRounded(out, r, radius, line, line, 1.2f);
    UiRect in{r.x + edge, r.y + edge, r.width - 2 * edge, r.height - 2 * edge};
    queueRounded(out, in, radius - edge, lighter(fill, sheen), fill, 1.2f);
}

// A padlock on a dark badge at the top right corner of `r` (the label stays
// readable in the middle), `c` its colour: a ring for the shackle over a rounded body.
void queuePadlock(Renderer& out, const UiRect& r, const Color& c) {
    float side = std::min(r.width, r.height);
    float b = side * 0.44f;
    UiRect badge{r.xMax() - b * 0.78f, r.yMax() - b * 0.78f, b, b};
    queueEllipse(out, UiRect{badge.x, badge.y - b * 0.05f, b, b}, 0, Color{0, 0, 0, 0.3f * c.a});
    queueEllipse(out, badge, 0, Color{0.09f, 0.11f, 0.16f, 0.95f * c.a});
    float s = b * 0.5f;
    Vec2 m = badge.center();
    m.y += s * 0.08f;
    UiRect body{m.x - s * 0.5f, m.y - s * 0.55f, s, s * 0.62f};
    UiRect shackle{m.x - s * 0.32f, body.yMax() - s * 0.34f, s * 0.64f, s * 0.74f};
    queueEllipse(out, shackle, 0.62f, c);
    queueRounded(out, body, s * 0.12f, c, scaled(c, 0.85f), 1.2f);
    UiRect hole{m.x - s * 0.06f, body.y + s * 0.16f, s * 0.12f, s * 0.24f};
    queueRounded(out, hole, s * 0.06f, Color{0, 0, 0, 0.55f * c.a}, Color{0, 0, 0, 0.55f * c.a}, 1.0f);
}

// A five-pointed star, point up, of `outer` radius round `ctr`, in `c`: a fan
// of ten triangles round the centre.
void queueStarShape(Renderer& out, Vec2 ctr, float outer, const Color& c) {
    if (outer <= 0 || c.a <= 0) return;
    constexpr int kPoints = 5;
    const float inner = outer * 0.47f;
    std::vector<UiVertex> tris;
    tris.reserve(kPoints * 2 * 3);
    auto at = [&](int k) {
        float rad = k % 2 == 0 ? outer : inner;
        float a = kPi * 0.5f + static_cast<float>(k) * kPi / kPoints;
        return Vec2{ctr.x + std::cos(a) * rad, ctr.y + std::sin(a) * rad};
    };
    for (int k = 0; k < kPoints * 2; ++k) {
        Vec2 p = at(k), q = at(k + 1);
        tris.insert(tris.end(), {{ctr.x, ctr.y, 0, 0, c}, {p.x, p.y, 0, 0, c}, {q.x, q.y, 0, 0, c}});
    }
    out.uiTriangles(tris, "");
}

void queueStar(Renderer& out, const UiRect& r, const Color& fill, const Color& line) {
    const float outer = std::min(r.width, r.height) * 0.5f;
    const float edge = std::max(1.0f, outer * 0.14f);
    Vec2 ctr = r.center();
    // A star reaches further above its centre than below it: lowered a little, it sits in the middle.
    ctr.y -= outer * 0.095f;
    queueStarShape(out, Vec2{ctr.x, ctr.y - outer * 0.08f}, outer, Color{0, 0, 0, 0.3f * std::max(fill.a, line.a)});
    queueStarShape(out, ctr, outer, line);
    queueStarShape(out, ctr, outer - edge * 1.6f, fill);
}

// A drawing of the shape style in the square fitted in the middle of `r`.
void queueShape(Renderer& out, const PictureStyle& st, const UiRect& r, const Color& tint) {
    using PK = PictureStyle::Part::Kind;
    const float side = std::min(r.width, r.height);
    const Vec2 o{r.x + (r.width - side) * 0.5f, r.y + (r.height - side) * 0.5f};
    auto at = [&](Vec2 p) { return Vec2{o.x + p.x * side, o.y + p.y * side}; };
    std::vector<UiVertex> tris;
    auto flush = [&] {
        if (!tris.empty()) out.uiTriangles(tris, "");
        tris.clear();
    };
    for (const PictureStyle::Part& part : st.shapes) {
        const Color c = times(part.fill, tint);
        if (c.a <= 0) continue;
        switch (part.kind) {
            case PK::Polygon:
                for (const Vec2& p : part.triangles) {
                    const Vec2 q = at(p);
                    tris.push_back({q.x, q.y, 0, 0, c});
                }
                break;
            case PK::Line: {
                const float half = part.width * side * 0.5f;
                for (size_t i = 0; i + 1 < part.points.size(); ++i) {
                    const Vec2 a = at(part.points[i]), b = at(part.points[i + 1]);
                    const Vec2 n = Vec2{a.y - b.y, b.x - a.x}.normalized() * half;
                    tris.insert(tris.end(), {{a.x + n.x, a.y + n.y, 0, 0, c}, {b.x + n.x, b.y + n.y, 0, 0, c},
                                             {b.x - n.x, b.y - n.y, 0, 0, c}, {a.x + n.x, a.y + n.y, 0, 0, c},
                                             {b.x - n.x, b.y - n.y, 0, 0, c}, {a.x - n.x, a.y - n.y, 0, 0, c}});
                }
                flush();
                // Round ends and joins.
                for (const Vec2& p : part.points) {
                    const Vec2 q = at(p);
                    queueEllipse(out, UiRect{q.x - half, q.y - half, 2 * half, 2 * half}, 0, c);
                }
                break;
            }
            case PK::Circle: {
                flush();
                const Vec2 q = at(part.centre);
                const float rad = part.radius * side;
                queueEllipse(out, UiRect{q.x - rad, q.y - rad, 2 * rad, 2 * rad}, part.inner, c);
                break;
            }
            case PK::Box: {
                flush();
                const Vec2 a = at({part.box[0], part.box[1]}), b = at({part.box[2], part.box[3]});
                queueRounded(out, UiRect{a.x, a.y, b.x - a.x, b.y - a.y}, part.radius * side, c, c, 1.2f);
                break;
            }
        }
    }
    flush();
}

void queueLabel(Renderer& out, const std::string& label, const UiRect& r, const Color& c) {
    float size = std::max(8.0f, r.height * 0.26f);
    float w = Font::get().measure(label, size);
    if (w > r.width * 0.8f && w > 0) size *= r.width * 0.8f / w;
    out.uiText(label, r.x, r.y, r.width, r.height, size, c, 1);
}

void queueButton(Renderer& out, const Image& img, const PictureStyle& st, const std::string& label, UiRect r,
                 const Color& tint) {
    const float side = std::min(r.width, r.height);
    const float edge = std::max(1.0f, side * 0.04f);
    const bool pressed = img.pressed();
    // Lifted off its shadow; pressed, it sinks onto it and darkens.
    const float depth = std::max(2.0f, side * 0.06f);
    const float lift = pressed ? depth * 0.3f : depth;
    r.y += depth - lift;
    const Color fill = pressed ? scaled(times(st.fill, tint), 0.78f) : times(st.fill, tint);
    const Color line = times(st.line, tint);
    const float shadowAlpha = 0.38f * tint.a * std::min(1.0f, st.fill.a + 0.2f);
    if (r.width > r.height * 1.6f || st.card) {
        float radius = side * (st.card ? 0.2f : 0.28f);
        queueShadow(out, r, radius, lift, shadowAlpha);
        queueRoundedFramed(out, r, radius, fill, line, edge, pressed ? 0.04f : 0.16f);
    } else {
        UiRect s{r.x, r.y - lift, r.width, r.height};
        queueEllipse(out, s, 0, Color{0, 0, 0, shadowAlpha * 0.8f});
        queueEllipse(out, r, 0, fill);
        queueEllipse(out, r, st.inner, line);
    }
    if (st.padlock && img.disabled()) {
        queuePadlock(out, r, times(st.text, Color{tint.r, tint.g, tint.b, 1}));
        return;
    }
    if (img.gameObject().getComponentInChildren<Text>()) return;
    const PictureStyle* icon = st.icon.empty() ? nullptr : pictureStyles().find(st.icon);
    if (icon && icon->kind == PictureStyle::Kind::Shape) {
        const float inset = side * 0.2f;
        queueShape(out, *icon, UiRect{r.x + inset, r.y + inset, r.width - 2 * inset, r.height - 2 * inset},
                   times(st.text, tint));
    } else {
        queueLabel(out, label, r, times(st.text, tint));
    }
}

void queueStyledPicture(Renderer& out, const Image& img, const ResolvedPicture& pic, const UiRect& r,
                        const Color& tint) {
    using Kind = PictureStyle::Kind;
    const PictureStyle& st = *pic.style;
    float edge = std::max(1.0f, std::min(r.width, r.height) * 0.04f);
    switch (st.kind) {
        case Kind::Rect: out.uiRect(r.x, r.y, r.width, r.height, times(st.fill, tint)); break;
        case Kind::Disc: queueEllipse(out, r, 0, times(st.fill, tint)); break;
        case Kind::Ring:
            if (st.fill.a > 0) queueEllipse(out, r, 0, times(st.fill, tint));
            queueEllipse(out, r, st.inner, times(st.line, tint));
            break;
        case Kind::Button: queueButton(out, img, st, pic.label, r, tint); break;
        case Kind::Panel: {
            float radius = std::min(r.width, r.height) * 0.06f;
            queueShadow(out, r, radius, std::max(3.0f, std::min(r.width, r.height) * 0.02f), 0.35f * tint.a * st.fill.a);
            queueRoundedFramed(out, r, radius, times(st.fill, tint), times(st.line, tint), edge, 0.06f);
            break;
        }
        case Kind::Label: queueLabel(out, pic.label, r, times(st.text, tint)); break;
        case Kind::Star: queueStar(out, r, times(st.fill, tint), times(st.line, tint)); break;
        case Kind::Shape: queueShape(out, st, r, tint); break;
    }
}

void queueNamedPicture(Renderer& out, const Image& img, const ResolvedPicture& pic, const UiRect& r,
                       const Color& tint) {
    if (pic.style) queueStyledPicture(out, img, pic, r, tint);
    else out.uiRect(r.x, r.y, r.width, r.height, tint);  // bar fills and the rest: the tint itself
}

void queueImage(Renderer& out, const Image& img, const UiRect& rect, const Color& c) {
    // A picture made at run time (a download) is drawn as a picture file is.
    static const ResolvedPicture nothing;
    static const std::string noPicture;
    const ResolvedPicture& resolved = img.sprite.empty() ? nothing : resolvePicture(img.sprite.name);
    const std::string& pic = resolved.file ? img.sprite.name : noPicture;
    if (img.fillMethod == Image::FillMethod::Radial && img.fillAmount() < 1.0f) {
        queuePie(out, rect, img.filledDegrees(), img.fillClockwise, c, pic);
        return;
    }
    UiRect shown = img.filledRect(rect);
    if (!img.sprite.empty() && !resolved.file && img.fillMethod == Image::FillMethod::None)
        queueNamedPicture(out, img, resolved, shown, c);
    else out.uiRect(shown.x, shown.y, shown.width, shown.height, c, pic);
}

void queueText(Renderer& out, const Text& t, const UiRect& rect, const Color& c, float scale) {
    float size = t.fontSize * scale;
    float h = rect.height, y = rect.y;
    // Top / bottom alignment: a line box of the font size at that edge.
    if (t.verticalAlignment == Text::VerticalAlign::Top) { y = rect.yMax() - size * 1.2f; h = size * 1.2f; }
    else if (t.verticalAlignment == Text::VerticalAlign::Bottom) h = size * 1.2f;
    const int align = static_cast<int>(t.alignment);
    // A title: the shadow, then the frame as the letters drawn round about, then the letters.
    auto faded = [&](const Color& k) { return Color{k.r, k.g, k.b, k.a * c.a}; };
    if (t.shadowColor.a > 0) {
        Color sc = faded(t.shadowColor);
        float d = size * 0.07f;
        for (float dx : {-0.5f, 0.5f}) out.uiText(t.text, rect.x + dx * d, y - d * 1.3f, rect.width, h, size, Color{sc.r, sc.g, sc.b, sc.a * 0.55f}, align);
    }
    if (t.outlineColor.a > 0 && t.outlineWidth > 0) {
        Color oc = faded(t.outlineColor);
        float d = size * t.outlineWidth;
        for (int k = 0; k < 12; ++k) {
            float a = 2 * kPi * static_cast<float>(k) / 12;
            out.uiText(t.text, rect.x + std::cos(a) * d, y + std::sin(a) * d, rect.width, h, size, oc, align);
        }
    }
    out.uiText(t.text, rect.x, y, rect.width, h, size, c, align);
}

// A world-space widget: its rectangle in the canvas object's local XY plane,
// projected through the camera; skipped when any corner is behind it.
void queueWorldRect(Renderer& out, const Canvas& canvas, const UiRect& r, const UiTransform& xf, const Color& c,
                    const Camera* cam) {
    if (!cam) return;
    const Transform& t = canvas.transform();
    Vec2 corners[4] = {{r.x, r.y}, {r.xMax(), r.y}, {r.xMax(), r.yMax()}, {r.x, r.yMax()}};
    Vec2 s[4];
    for (int i = 0; i < 4; ++i) {
        Vec2 local = xf.apply(corners[i]);
        Vec3 p = cam->worldToScreenPoint(t.transformPoint({local.x, local.y, 0}));
        if (p.z <= cam->nearClipPlane) return;
        s[i] = {p.x, p.y};
    }
    std::vector<UiVertex> tris = {{s[0].x, s[0].y, 0, 1, c}, {s[1].x, s[1].y, 1, 1, c}, {s[2].x, s[2].y, 1, 0, c},
                                  {s[0].x, s[0].y, 0, 1, c}, {s[2].x, s[2].y, 1, 0, c}, {s[3].x, s[3].y, 0, 0, c}};
    out.uiTriangles(tris, "");
}

// Once a keyboard was used: each bound control that is drawn shows its key in
// a small dark tag at its top-right corner. A control that something lies over
// (a dialog and its backdrop, an advert) shows none: its key presses nothing
// there, and the tag would be drawn on top of what covers it.
void queueKeyLabels(Renderer& out, const std::vector<UiDrawItem>& items) {
    std::vector<const GameObject*> shown;
    for (const UiDrawItem& it : items)
        if (it.canvas && !it.canvas->isWorldSpace()) shown.push_back(&it.graphic->gameObject());
    if (!Engine::exists()) return;
    for (KeyBinding* b : KeyBinding::inScene()) {
        if (!b->isActiveAndEnabled() || b->shownName().empty()) continue;
        // Drawn itself or through its children (a joystick is drawn by its knob).
        const Transform& own = b->gameObject().transform();
        if (std::none_of(shown.begin(), shown.end(), [&](const GameObject* g) {
                return g->transform().isChildOf(own);
            }))
            continue;
        if (!bindingReachable(*b)) continue;
        auto* rt = b->gameObject().getComponent<RectTransform>();
        if (!rt) continue;
        UiRect r = rt->screenRect();
        std::string name = b->joystick ? "WASD" : b->shownName();
        float size = std::max(11.0f, 18.0f * rt->scaleFactor());
        float tw = Font::get().measure(name, size) + size * 0.6f, th = size * 1.35f;
        float x = r.xMax() - tw * 0.6f, y = r.yMax() - th * 0.4f;
        out.uiRect(x, y, tw, th, Color{0.05f, 0.05f, 0.08f, 0.8f});
        out.uiText(name, x, y, tw, th, size, Color{1, 0.92f, 0.5f, 1}, 1);
    }
}

// In a menu worked by keys or a pad: a bright frame around the button the
// highlight is on.
void queueHighlight(Renderer& out, const GameObject& go) {
    auto* rt = RectTransform::of(go);
    if (!rt) return;
    UiRect r = rt->screenRect();
    float t = std::max(3.0f, 5.0f * rt->scaleFactor());
    float x = r.x - t, y = r.y - t, w = r.width + 2 * t, h = r.height + 2 * t;
    const Color c{1, 0.92f, 0.5f, 1};
    out.uiRect(x, y, w, t, c);
    out.uiRect(x, y + h - t, w, t, c);
    out.uiRect(x, y + t, t, h - 2 * t, c);
    out.uiRect(x + w - t, y + t, t, h - 2 * t, c);
}

}  // namespace

// What a graphic is drawn as, by its class record (a dynamic_cast per
// widget and frame cost more than the rest of the widget's drawing).
enum class GraphicKind { Image, Text, Other };
GraphicKind kindOf(const Graphic& g) {
    static thread_local std::unordered_map<const ClassInfo*, GraphicKind> kinds;
    const ClassInfo* cls = &g.classInfo();
    if (auto it = kinds.find(cls); it != kinds.end()) return it->second;
    GraphicKind k = dynamic_cast<const Image*>(&g) ? GraphicKind::Image
                    : dynamic_cast<const Text*>(&g) ? GraphicKind::Text
                                                    : GraphicKind::Other;
    kinds.emplace(cls, k);
    return k;
}

void queueInterface(Renderer& out, const Camera* camera) {
    // Moving widgets make new discs; keep the set small (before anything of
    // this frame refers to them).
    if (keptEllipses().size() > 512) keptEllipses().clear();
    if (keptRounded().size() > 512) keptRounded().clear();
    static thread_local std::vector<UiDrawItem> items;  // its room kept between frames
    Canvas::collectDrawList(items);
    if (PictureStyles::colourBlind()) {
        // The colour-blind palette: the kind colours of the tints swapped.
        const PictureStyles& styles = pictureStyles();
        if (!styles.swaps().empty())
            for (UiDrawItem& it : items) it.color = styles.swapped(it.color);
    }
    for (const UiDrawItem& it : items) {
        if (!it.graphic || it.color.a <= 0) continue;
        const GraphicKind kind = kindOf(*it.graphic);
        if (it.canvas && it.canvas->isWorldSpace()) {
            // World-space panels (health bars) show as flat tinted rectangles, fills included.
            UiRect r = it.rect;
            if (kind == GraphicKind::Image) r = static_cast<const Image*>(it.graphic)->filledRect(r);
            if (kind != GraphicKind::Text) queueWorldRect(out, *it.canvas, r, it.transform, it.color, camera);
            continue;
        }
        out.setUiTransform(it.transform);
        if (kind == GraphicKind::Image) queueImage(out, *static_cast<const Image*>(it.graphic), it.rect, it.color);
        else if (kind == GraphicKind::Text)
            queueText(out, *static_cast<const Text*>(it.graphic), it.rect, it.color,
                      it.canvas ? it.canvas->scaleFactor() : 1.0f);
    }
    out.setUiTransform({});
    float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    if (KeyboardControls::keyboardUsed()) queueKeyLabels(out, items);
    if (GameObject* go = KeyboardControls::highlighted()) queueHighlight(out, *go);
    for (const OverlayItem& o : Overlay::items()) out.uiRect(0, 0, w, h, o.color, o.sprite.name);
    if (Toast::visible()) {
        // A dark rounded-off strip near the bottom, the message in white.
        float size = std::max(14.0f, h * 0.035f);
        float tw = Font::get().measure(Toast::text(), size);
        float bw = tw + size * 1.6f, bh = size * 2.0f;
        float x = (w - bw) * 0.5f, y = h * 0.12f;
        out.uiRect(x, y, bw, bh, Color{0.1f, 0.1f, 0.1f, 0.82f});
        out.uiText(Toast::text(), x, y, bw, bh, size, Color::white(), 1);
    }
}

}  // namespace engine
