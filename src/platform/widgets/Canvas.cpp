#include "platform/widgets/Canvas.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/Application.h"
#include "platform/widgets/Graphic.h"

namespace engine {

float Canvas::scaleFactor() const {
    if (isWorldSpace()) return 1.0f;
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1.0f;
    float w = std::max(1, Screen::width()) / referenceResolution.x;
    float h = std::max(1, Screen::height()) / referenceResolution.y;
    float m = clamp01(matchWidthOrHeight);
    return std::exp2(lerpUnclamped(std::log2(w), std::log2(h), m));
}

UiRect Canvas::canvasArea() const {
    if (isWorldSpace()) {
        auto* rt = getComponent<RectTransform>();
        Vec2 size = rt ? rt->sizeDelta : Vec2{100, 100};
        Vec2 pivot = rt ? rt->pivot : Vec2{0.5f, 0.5f};
        return {-size.x * pivot.x, -size.y * pivot.y, size.x, size.y};
    }
    float s = scaleFactor();
    return {0, 0, Screen::width() / s, Screen::height() / s};
}

UiRect Canvas::safeArea() const {
    UiRect all = canvasArea();
    if (isWorldSpace()) return all;
    const SafeInsets& in = Screen::safeInsets();
    float s = scaleFactor();
    // Insets that would leave nothing (a window made small) leave the middle.
    float left = std::min(in.left / s, all.width * 0.5f), right = std::min(in.right / s, all.width - left);
    float bottom = std::min(in.bottom / s, all.height * 0.5f), top = std::min(in.top / s, all.height - bottom);
    return {all.x + left, all.y + bottom, all.width - left - right, all.height - bottom - top};
}

bool Canvas::isRootCanvas() const {
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().getComponent<Canvas>()) return false;
    return true;
}

UiRect Canvas::screenArea() { return {0, 0, float(Screen::width()), float(Screen::height())}; }

Canvas* Canvas::rootCanvasOf(const GameObject& go) {
    Canvas* found = nullptr;
    for (const Transform* t = &go.transform(); t; t = t->parent())
        if (auto* c = t->gameObject().getComponent<Canvas>()) found = c;
    return found;
}

bool Canvas::isShown(const GameObject& go) {
    if (go.isDestroyed() || !go.activeInHierarchy()) return false;
    if (Canvas* c = rootCanvasOf(go); c && !c->enabled()) return false;
    bool anyGraphic = false;
    for (auto& comp : go.components()) {
        if (const Graphic* g = Graphic::from(comp.get())) {
            anyGraphic = true;
            if (g->enabled()) return true;
        }
    }
    return !anyGraphic;
}

std::vector<Canvas*>& Canvas::enabledCanvases() {
    static std::vector<Canvas*> all;
    return all;
}

namespace {
// The root canvases in drawing order, kept while the enabled canvases, the
// hierarchy and the canvases' order keys stay as they were (the interface
// asks every frame, and a fight has hundreds of scene roots and a canvas
// over every enemy).
struct RootCanvasCache {
    const Engine* engine = nullptr;
    uint64_t canvases = ~uint64_t(0), reparents = ~uint64_t(0);
    std::vector<Canvas*> sorted;
    std::vector<std::pair<int, bool>> keys;  // each one's sorting order and render mode when sorted
};
RootCanvasCache& rootCanvasCache() {
    static RootCanvasCache cache;
    return cache;
}
uint64_t& canvasSetVersion() {
    static uint64_t v = 0;
    return v;
}
}  // namespace

void Canvas::onEnable() {
    enabledCanvases().push_back(this);
    ++canvasSetVersion();
}

void Canvas::onDisable() {
    auto& all = enabledCanvases();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
    ++canvasSetVersion();
}

std::vector<Canvas*> Canvas::rootCanvases() {
    if (!Engine::exists()) return {};
    RootCanvasCache& cache = rootCanvasCache();
    const Engine& engine = Engine::current();
    bool valid = cache.engine == &engine && cache.canvases == canvasSetVersion() &&
                 cache.reparents == engine.objects().reparents();
    for (size_t i = 0; valid && i < cache.sorted.size(); ++i)
        valid = cache.keys[i] == std::pair<int, bool>{cache.sorted[i]->sortingOrder, cache.sorted[i]->isWorldSpace()};
    if (!valid) {
        cache.sorted = sortRootCanvases();
        cache.keys.clear();
        for (Canvas* c : cache.sorted) cache.keys.push_back({c->sortingOrder, c->isWorldSpace()});
        cache.engine = &engine;
        cache.canvases = canvasSetVersion();
        cache.reparents = engine.objects().reparents();
    }
    std::vector<Canvas*> out;
    out.reserve(cache.sorted.size());
    for (Canvas* c : cache.sorted)
        if (!c->isDestroyed() && c->isActiveAndEnabled()) out.push_back(c);
    return out;
}

std::vector<Canvas*> Canvas::sortRootCanvases() {
    std::vector<std::pair<size_t, Canvas*>> found;  // (index of its scene root, canvas)
    const auto& roots = Engine::current().roots();
    std::vector<std::pair<const GameObject*, Canvas*>> live;  // (its scene root, canvas)
    for (Canvas* c : enabledCanvases()) {
        if (c->isDestroyed() || !c->isActiveAndEnabled() || !c->isRootCanvas()) continue;
        live.push_back({&c->transform().root()->gameObject(), c});
    }
    // The scene roots' order, looked up in one pass over them (a fight has
    // hundreds of roots and the interface a few canvases).
    std::unordered_map<const GameObject*, size_t> rootIndex;
    for (auto& l : live) rootIndex.emplace(l.first, roots.size());
    for (size_t i = 0; i < roots.size(); ++i)
        if (auto it = rootIndex.find(roots[i]); it != rootIndex.end() && it->second == roots.size()) it->second = i;
    for (auto& l : live) found.push_back({rootIndex[l.first], l.second});
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        const Canvas* x = a.second;
        const Canvas* y = b.second;
        if (x->isWorldSpace() != y->isWorldSpace()) return x->isWorldSpace();  // panels in the world first
        if (x->sortingOrder != y->sortingOrder) return x->sortingOrder < y->sortingOrder;
        if (a.first != b.first) return a.first < b.first;
        return x->creationSeq() < y->creationSeq();
    });
    std::vector<Canvas*> out;
    out.reserve(found.size());
    for (auto& f : found) out.push_back(f.second);
    return out;
}

namespace {
// The rectangle of `go` inside its parent's and, when its object turns or
// scales it, `xf` (the parents' map) with its own turn and scale added.
UiRect layoutWidget(const GameObject& go, const Canvas& canvas, const UiRect& parentRect, float scale,
                    UiTransform& xf) {
    UiRect rect = RectTransform::rectIn(go, &canvas, parentRect);
    if (&go == &canvas.gameObject()) return rect;
    auto* rt = RectTransform::of(go);
    if (!rt) return rect;
    const Transform& t = go.transform();
    const Quat q = t.localRotation();
    const Vec3 s = t.localScale();
    if (!(q == Quat::identity()) || s.x != 1 || s.y != 1) {
        Vec2 pivot{(rect.x + rect.width * rt->pivot.x) * scale, (rect.y + rect.height * rt->pivot.y) * scale};
        xf = xf * UiTransform::about(pivot, q, s);
    }
    return rect;
}

// Depth first in hierarchy order; `rect` is the parent's rectangle.
void collect(const GameObject& go, const Canvas& canvas, const UiRect& parentRect, float scale, UiTransform xf,
             std::vector<UiDrawItem>& out) {
    if (!go.activeInHierarchy() || go.isDestroyed()) return;
    UiRect rect = layoutWidget(go, canvas, parentRect, scale, xf);
    for (auto& c : go.components()) {
        if (c->isDestroyed()) continue;
        if (const Graphic* g = Graphic::from(c.get()); g && g->enabled())
            out.push_back({g, &canvas, rect.scaled(scale), g->displayColor(), xf});
    }
    for (Transform* ch : go.transform().children()) collect(ch->gameObject(), canvas, rect, scale, xf, out);
}
}  // namespace

void Canvas::collectDrawList(std::vector<UiDrawItem>& out) {
    out.clear();
    for (Canvas* c : rootCanvases()) collect(c->gameObject(), *c, c->canvasArea(), c->scaleFactor(), {}, out);
}

namespace {
// Topmost first: children last to first (each after its own children), then
// the object itself. A turned or scaled widget is hit where it is drawn: the
// point is taken back through the map before the test.
Graphic* hitIn(const GameObject& go, const Canvas& canvas, const UiRect& parentRect, float scale, UiTransform xf,
               Vec2 px) {
    if (!go.activeInHierarchy() || go.isDestroyed()) return nullptr;
    UiRect rect = layoutWidget(go, canvas, parentRect, scale, xf);
    auto& children = go.transform().children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        if (Graphic* g = hitIn((*it)->gameObject(), canvas, rect, scale, xf, px)) return g;
    Vec2 local = px;
    if (!xf.identity()) {
        UiTransform back;
        if (!xf.inverse(&back)) return nullptr;  // squashed to a line: nothing to touch
        local = back.apply(px);
    }
    if (!rect.scaled(scale).contains(local)) return nullptr;
    auto& comps = go.components();
    for (auto it = comps.rbegin(); it != comps.rend(); ++it)
        if (Graphic* g = Graphic::from(it->get()); g && g->enabled() && g->raycastTarget) return g;
    return nullptr;
}
}  // namespace

Graphic* Canvas::raycast(Vec2 px) {
    auto canvases = rootCanvases();
    for (auto it = canvases.rbegin(); it != canvases.rend(); ++it) {
        Canvas* c = *it;
        if (c->isWorldSpace()) continue;
        if (Graphic* g = hitIn(c->gameObject(), *c, c->canvasArea(), c->scaleFactor(), {}, px)) return g;
    }
    return nullptr;
}

}  // namespace engine

using engine::Canvas;

VT_REGISTER(Canvas, 0) {
    c.field("renderMode", &Canvas::renderMode);
    c.field("referenceResolution", &Canvas::referenceResolution);
    c.field("matchWidthOrHeight", &Canvas::matchWidthOrHeight);
    c.field("sortingOrder", &Canvas::sortingOrder);
}
