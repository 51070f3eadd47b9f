/*
 * Turns the scene's canvases into one flat list of graphics in drawing order, and finds the
 * graphic under a pixel by reading that list from the end. Both uses share collectDrawList(), so
 * what is hit matches what is drawn on top. Layout runs in canvas units from each root canvas
 * down, and the scale factor is applied as items are added.
 */
#include "platform/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "platform/Application.h"
#include "platform/ui/Graphic.h"

namespace engine {

// Blends the width and height ratios by their logarithms, so doubling one and halving the other
// cancel out. With ratios 2 and 1 and a match of 0.5 the factor is about 1.41. The screen size is
// held to at least 1, as the logarithm of 0 has no finite value.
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
        // The origin lies at the pivot: 100 by 100 with a pivot of 0.5 starts at -50, -50.
        return {-size.x * pivot.x, -size.y * pivot.y, size.x, size.y};
    }
    float s = scaleFactor();
    return {0, 0, Screen::width() / s, Screen::height() / s};
}

// A canvas above counts even when it is disabled, so disabling a parent canvas does not turn a
// nested one into a root.
bool Canvas::isRootCanvas() const {
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (t->gameObject().getComponent<Canvas>()) return false;
    return true;
}

UiRect Canvas::screenArea() { return {0, 0, float(Screen::width()), float(Screen::height())}; }

// Walks up to the top without stopping at the first match, so the outermost canvas wins, the
// object's own included; nullptr if there is none.
Canvas* Canvas::rootCanvasOf(const GameObject& go) {
    Canvas* found = nullptr;
    for (const Transform* t = &go.transform(); t; t = t->parent())
        if (auto* c = t->gameObject().getComponent<Canvas>()) found = c;
    return found;
}

std::vector<Canvas*> Canvas::rootCanvases() {
    std::vector<Canvas*> out;
    if (!Engine::exists()) return out;
    for (GameObject* r : Engine::current().roots()) {
        if (r->isDestroyed() || !r->activeInHierarchy()) continue;
        for (Canvas* c : r->getComponentsInChildren<Canvas>())
            if (c->isActiveAndEnabled() && c->isRootCanvas()) out.push_back(c);
    }
    // Stable, so canvases with equal sorting order keep their hierarchy order.
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        if (a->isWorldSpace() != b->isWorldSpace()) return a->isWorldSpace();  // panels in the world first
        return a->sortingOrder < b->sortingOrder;
    });
    return out;
}

namespace {
// Depth first in hierarchy order; `rect` is the parent's rectangle.
void collect(const GameObject& go, const Canvas& canvas, const UiRect& parentRect, float scale,
             std::vector<UiDrawItem>& out) {
    if (!go.activeInHierarchy() || go.isDestroyed()) return;
    UiRect rect = parentRect;
    if (&go == &canvas.gameObject()) rect = canvas.canvasArea();
    else if (auto* rt = go.getComponent<RectTransform>()) rect = rt->layoutIn(parentRect);
    for (auto& c : go.components()) {
        if (c->isDestroyed()) continue;
        // An object's own graphics are added before its children's, so children are drawn over
        // their parent.
        if (auto* g = dynamic_cast<const Graphic*>(c.get()); g && g->enabled())
            out.push_back({g, &canvas, rect.scaled(scale), g->displayColor()});
    }
    for (Transform* ch : go.transform().children()) collect(ch->gameObject(), canvas, rect, scale, out);
}
}  // namespace

void Canvas::collectDrawList(std::vector<UiDrawItem>& out) {
    out.clear();
    for (Canvas* c : rootCanvases()) collect(c->gameObject(), *c, c->canvasArea(), c->scaleFactor(), out);
}

Graphic* Canvas::raycast(Vec2 px) {
    // Kept between calls so that its memory is reused; collectDrawList() empties it first.
    thread_local std::vector<UiDrawItem> items;
    collectDrawList(items);
    // From last drawn to first, so the topmost target is returned. World-space items are skipped,
    // as their rectangles are in panel units, not screen pixels.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        if (it->canvas->isWorldSpace() || !it->graphic->raycastTarget) continue;
        if (it->rect.contains(px)) return const_cast<Graphic*>(it->graphic);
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
