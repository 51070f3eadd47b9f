/*
 * Lays widgets out from anchors, pivot and size, and supplies the 2D maps that turn and scale
 * them. rectIn() does one step from a known parent rectangle, which suits Canvas walking down the
 * tree; rectOf() starts from a single object and recurses upward to get that parent first. Layout
 * is in canvas units, and the screen functions multiply by the root canvas' scale factor.
 */
#include "platform/widgets/RectTransform.h"

#include <algorithm>

#include "platform/widgets/Canvas.h"

#include <cmath>

namespace engine {

// The result applies `f` first and this map second, so a parent's map goes on the left.
UiTransform UiTransform::operator*(const UiTransform& f) const {
    return {a * f.a + c * f.b, b * f.a + d * f.b, a * f.c + c * f.d, b * f.c + d * f.d,
            a * f.tx + c * f.ty + tx, b * f.tx + d * f.ty + ty};
}

bool UiTransform::inverse(UiTransform* out) const {
    float det = a * d - b * c;
    // A zero scale on either axis makes the determinant 0; `out` is then left untouched.
    if (std::fabs(det) < 1e-8f) return false;
    float i = 1.0f / det;
    UiTransform r{d * i, -b * i, -c * i, a * i, 0, 0};
    r.tx = -(r.a * tx + r.c * ty);
    r.ty = -(r.b * tx + r.d * ty);
    *out = r;
    return true;
}

UiTransform UiTransform::about(Vec2 pivot, const Quat& rotation, const Vec3& scale) {
    // The widget's x and y axes after the turn, seen along the view axis.
    Vec3 x = rotation * Vec3{scale.x, 0, 0}, y = rotation * Vec3{0, scale.y, 0};
    UiTransform m{x.x, x.y, y.x, y.y, 0, 0};
    // The offset keeps the pivot in place: scale 2 about x 10 gives tx = 10 - 20 = -10, and 10
    // maps back to 10.
    m.tx = pivot.x - (m.a * pivot.x + m.c * pivot.y);
    m.ty = pivot.y - (m.b * pivot.x + m.d * pivot.y);
    return m;
}

UiRect RectTransform::layoutIn(const UiRect& parent) const {
    const RectTransform& rt = *this;
    Vec2 boxMin{parent.x + rt.anchorMin.x * parent.width, parent.y + rt.anchorMin.y * parent.height};
    Vec2 boxMax{parent.x + rt.anchorMax.x * parent.width, parent.y + rt.anchorMax.y * parent.height};
    // In a parent 1000 wide at x 0, anchors 0.25 and 0.75 with sizeDelta -100 give 500 - 100 =
    // 400; with pivot 0.5 and no offset, x is 500 - 200 = 300.
    Vec2 size = (boxMax - boxMin) + rt.sizeDelta;
    Vec2 anchorPoint{boxMin.x + (boxMax.x - boxMin.x) * rt.pivot.x, boxMin.y + (boxMax.y - boxMin.y) * rt.pivot.y};
    Vec2 pivotPos = anchorPoint + rt.anchoredPosition;
    return {pivotPos.x - size.x * rt.pivot.x, pivotPos.y - size.y * rt.pivot.y, size.x, size.y};
}

// Matches the exact class only, so a derived class is not found.
RectTransform* RectTransform::of(const GameObject& go) {
    const ClassInfo& mine = staticClass();
    for (auto& c : go.components())
        if (&c->classInfo() == &mine && !c->isDestroyed()) return static_cast<RectTransform*>(c.get());
    return nullptr;
}

namespace {
// The part of `r` inside `safe`; where none is, an empty rectangle at the
// nearest edge of `safe`.
UiRect clipped(const UiRect& r, const UiRect& safe) {
    float x0 = std::clamp(r.x, safe.x, safe.xMax()), x1 = std::clamp(r.xMax(), safe.x, safe.xMax());
    float y0 = std::clamp(r.y, safe.y, safe.yMax()), y1 = std::clamp(r.yMax(), safe.y, safe.yMax());
    return {x0, y0, x1 - x0, y1 - y0};
}
}  // namespace

UiRect RectTransform::rectIn(const GameObject& go, const Canvas* root, const UiRect& parentRect) {
    RectTransform* rt = of(go);
    // The root canvas ignores its own anchors and size here; its area comes from the canvas.
    if (root && &go == &root->gameObject()) return rt && rt->insideSafeArea ? root->safeArea() : root->canvasArea();
    if (!rt) return parentRect;
    if (rt->insideSafeArea && root && !root->isWorldSpace()) return rt->layoutIn(clipped(parentRect, root->safeArea()));
    return rt->layoutIn(parentRect);
}

// The recursion ends at the outermost canvas, or at a scene root laid out against the screen in
// pixels.
UiRect RectTransform::rectOf(const GameObject& go) {
    Canvas* root = Canvas::rootCanvasOf(go);
    if (root && &go == &root->gameObject()) return rectIn(go, root, {});
    Transform* parent = go.transform().parent();
    return rectIn(go, root, parent ? rectOf(parent->gameObject()) : Canvas::screenArea());
}

UiRect RectTransform::canvasRect() const { return rectOf(gameObject()); }

float RectTransform::scaleFactor() const {
    Canvas* c = Canvas::rootCanvasOf(gameObject());
    return c ? c->scaleFactor() : 1.0f;
}

// In world space the factor is 1, so this stays in canvas-local units.
UiRect RectTransform::screenRect() const { return canvasRect().scaled(scaleFactor()); }

Vec2 RectTransform::screenPosition() const {
    UiRect r = screenRect();
    return {r.x + r.width * pivot.x, r.y + r.height * pivot.y};
}

void RectTransform::setScreenPosition(Vec2 px) {
    float s = scaleFactor();
    if (s <= 0) return;
    Vec2 now = screenPosition();
    // Pixels become canvas units: at scale 2, a move of 30 pixels adds 15. The position read is
    // the laid-out one, without turn or scale.
    anchoredPosition += (px - now) / s;
}

}  // namespace engine

using engine::RectTransform;

VT_REGISTER(RectTransform, 0) {
    c.field("anchorMin", &RectTransform::anchorMin);
    c.field("anchorMax", &RectTransform::anchorMax);
    c.field("pivot", &RectTransform::pivot);
    c.field("sizeDelta", &RectTransform::sizeDelta);
    c.field("anchoredPosition", &RectTransform::anchoredPosition);
    c.field("insideSafeArea", &RectTransform::insideSafeArea);
}
