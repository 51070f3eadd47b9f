#include "ui/Marker.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/render/Camera.h"
#include "platform/widgets/Graphic.h"
#include "platform/widgets/RectTransform.h"
#include "player/ThirdPersonUserControl.h"
#include "ui/MarkerElement.h"

using namespace engine;

VT_REGISTER(Marker, 0) {
    c.field("offset", &Marker::offset);
    c.field("uiMarker", &Marker::uiMarker);
    c.field("canvas", &Marker::canvas);
    c.field("camMain", &Marker::camMain);
    c.field("minX", &Marker::minX);
    c.field("minY", &Marker::minY);
    c.field("keepOut", &Marker::keepOut);
    c.field("keepOutGap", &Marker::keepOutGap);
}

namespace {
bool overlaps(const UiRect& a, const UiRect& b) {
    return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}
UiRect grown(const UiRect& r, float by) { return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }
bool same(const UiRect& a, const UiRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
bool same(const std::vector<UiRect>& a, const std::vector<UiRect>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const UiRect& p, const UiRect& q) { return same(p, q); });
}
UiRect around(Vec2 at, const UiRect& extent) { return {at.x + extent.x, at.y + extent.y, extent.width, extent.height}; }
// The widget's rectangle and those of its shown children, around its pivot,
// in pixels. Laid out from the widget's own rectangle, so it does not matter
// where the widget was last drawn.
UiRect extentOf(const RectTransform& rt) {
    const UiRect own = rt.canvasRect();
    UiRect u = own;
    for (int i = 0; i < rt.transform().childCount(); ++i) {
        const GameObject& child = rt.transform().child(i)->gameObject();
        if (!child.activeSelf()) continue;
        if (const RectTransform* c = RectTransform::of(child)) {
            const UiRect r = c->layoutIn(own);
            const float x0 = std::min(u.x, r.x), y0 = std::min(u.y, r.y);
            u = {x0, y0, std::max(u.xMax(), r.xMax()) - x0, std::max(u.yMax(), r.yMax()) - y0};
        }
    }
    const Vec2 pivot{own.x + rt.pivot.x * own.width, own.y + rt.pivot.y * own.height};
    const float k = rt.scaleFactor();
    return {(u.x - pivot.x) * k, (u.y - pivot.y) * k, u.width * k, u.height * k};
}
}  // namespace

void Marker::collectBlocked(GameObject& go, int depth) {
    if (!go.activeInHierarchy() || depth > 8) return;
    if (const Graphic* g = go.getComponent<Graphic>(); g && g->isActiveAndEnabled() && g->color.a > 0) {
        if (const RectTransform* rt = RectTransform::of(go)) blocked_.push_back(rt->screenRect());
        return;
    }
    for (int i = 0; i < go.transform().childCount(); ++i) collectBlocked(go.transform().child(i)->gameObject(), depth + 1);
}

Vec2 Marker::placeClear(Vec2 at, const UiRect& extent, const UiRect& bounds, const std::vector<UiRect>& blocked,
                        float gap) {
    auto inside = [&](Vec2 q) {
        const UiRect r = around(q, extent);
        return r.x >= bounds.x - 0.01f && r.xMax() <= bounds.xMax() + 0.01f && r.y >= bounds.y - 0.01f &&
               r.yMax() <= bounds.yMax() + 0.01f;
    };
    auto clearOfAll = [&](Vec2 q) {
        const UiRect r = around(q, extent);
        for (const UiRect& b : blocked)
            if (overlaps(r, grown(b, gap))) return false;
        return true;
    };
    if (clearOfAll(at)) return at;
    // The nearest place that is clear of everything: the widget's pivot
    // against each side of each rectangle (and where it is now), across
    // and up, kept inside the bounds.
    const float xLo = bounds.x - extent.x, xHi = bounds.xMax() - extent.xMax();
    const float yLo = bounds.y - extent.y, yHi = bounds.yMax() - extent.yMax();
    thread_local std::vector<float> xs, ys;
    xs.assign({at.x, xLo, xHi});
    ys.assign({at.y, yLo, yHi});
    for (const UiRect& b : blocked) {
        const UiRect g = grown(b, gap);
        xs.push_back(g.x - extent.xMax());
        xs.push_back(g.xMax() - extent.x);
        ys.push_back(g.y - extent.yMax());
        ys.push_back(g.yMax() - extent.y);
    }
    // The nearest clear place; of equally near ones the lowest x, then the
    // lowest y. The places across are tried nearest first, and up and down
    // from each nearest first, so that once one is clear only those that can
    // still be nearer are looked at (a place is never nearer than the same
    // place straight across from the wanted one).
    auto keep = [](std::vector<float>& v, float lo, float hi, float from) {
        std::erase_if(v, [&](float c) { return c < lo - 0.01f || c > hi + 0.01f; });
        std::sort(v.begin(), v.end(), [&](float p, float q) { return std::fabs(p - from) < std::fabs(q - from); });
    };
    keep(xs, xLo, xHi, at.x);
    keep(ys, yLo, yHi, at.y);
    bool found = false;
    float bestDist = 0;
    Vec2 best = at;  // boxed in everywhere: where it was, better over a control than off the screen
    auto before = [&](float d, Vec2 q) {
        if (d != bestDist) return d < bestDist;
        return q.x != best.x ? q.x < best.x : q.y < best.y;
    };
    for (float cx : xs) {
        if (found && Vec2{cx - at.x, 0}.length() > bestDist) break;
        for (float cy : ys) {
            const Vec2 q{cx, cy};
            const float d = (q - at).length();
            if (found && d > bestDist) break;
            if ((!found || before(d, q)) && inside(q) && clearOfAll(q)) {
                found = true;
                bestDist = d;
                best = q;
            }
        }
    }
    return best;
}

void Marker::awake() {
    // The first marker keeps the role; a later one does not replace it while it lives.
    if (!instance) instance = this;
}

void Marker::onDestroy() {
    if (instance.get() == this) instance = nullptr;
}

// The far limits mirror the near margins: a width of 1920 with minX 50 gives a maxX of 1870.
void Marker::start() {
    m_Transform = &transform();
    // Not taken again if the screen changes size.
    maxX = static_cast<float>(Screen::width()) - minX;
    maxY = static_cast<float>(Screen::height()) - minY;
}

void Marker::AddMarker(MarkerElement& marker, Transform& target) {
    auto rec = std::make_shared<MarkerInfor>();
    // The element shares this record, which gives it the pointer RemoveMarker needs to find the
    // entry.
    marker.uiMarker = rec;
    rec->target = &target;
    // Without a template the record is still listed, but its widget links stay empty and update
    // draws nothing for it.
    if (GameObject* tpl = uiMarker.get()) {
        GameObject* w = Engine::current().instantiate(*tpl, canvas.get());
        rec->uiMarker = w;
        rec->img = w->getComponent<Image>();
        if (w->transform().childCount() > 0) rec->meter = w->transform().child(0)->gameObject().getComponent<Text>();
    }
    markers.push_back(std::move(rec));
}

void Marker::RemoveMarker(const std::shared_ptr<MarkerInfor>& marker) {
    if (!marker) return;
    // The widget is hidden, not destroyed; the list entry is then matched by pointer.
    if (GameObject* w = marker->uiMarker.get()) w->setActive(false);
    std::erase(markers, marker);
}

Vec2 Marker::slideApart(Vec2 at, const UiRect& extent, const UiRect& bounds, bool vertically) const {
    auto clear = [&](Vec2 q, bool ofInterface) {
        const UiRect r = around(q, extent);
        if (r.x < bounds.x - 0.01f || r.xMax() > bounds.xMax() + 0.01f || r.y < bounds.y - 0.01f ||
            r.yMax() > bounds.yMax() + 0.01f)
            return false;
        for (const UiRect& p : pinned_)
            if (overlaps(r, p)) return false;
        if (ofInterface)
            for (const UiRect& b : blocked_)
                if (overlaps(r, grown(b, keepOutGap))) return false;
        return true;
    };
    if (clear(at, false)) return at;
    const Vec2 step = vertically ? Vec2{0, extent.height + 2} : Vec2{extent.width + 2, 0};
    for (int k = 1; k <= 4; ++k)
        for (float sign : {-1.0f, 1.0f}) {
            const Vec2 q = at + step * (sign * static_cast<float>(k));
            if (clear(q, true)) return q;
        }
    return at;  // no room near: on top of the other rather than far from its edge
}

void Marker::update() {
    Camera* cam = camMain.get();
    Transform* self = m_Transform.get();
    if (!cam || !self) return;
    const Vec3 playerAt = ThirdPersonUserControl::instance ? ThirdPersonUserControl::instance->position : Vec3{};
    // Last frame's rectangles are kept to tell whether the interface moved:
    // while it did not, a marker whose wanted place did not move either keeps
    // the place it was given.
    blocked_.swap(blockedBefore_);
    blocked_.clear();
    pinned_.clear();
    for (auto& k : keepOut)
        if (GameObject* go = k.get()) collectBlocked(*go, 0);
    const bool layoutSame = same(blocked_, blockedBefore_);
    const SafeInsets& safe = Screen::safeInsets();
    const float width = static_cast<float>(Screen::width()), height = static_cast<float>(Screen::height());
    const UiRect room{static_cast<float>(safe.left), static_cast<float>(safe.bottom),
                      width - static_cast<float>(safe.left + safe.right),
                      height - static_cast<float>(safe.top + safe.bottom)};
    const size_t n = markers.size();
    for (size_t i = 0; i < n && i < markers.size(); ++i) {
        MarkerInfor& m = *markers[i];
        Transform* target = m.target.get();
        if (!target) continue;
        const Vec3 at = target->position();
        Vec3 screen = cam->worldToScreenPoint(at + offset);
        float x = screen.x, y = screen.y;
        const Vec2 projected{x, y};
        // Behind the view the projection is mirrored: pin it to the other edge.
        if (Vec3::dot(at - self->position(), self->forward()) < 0)
            x = x < static_cast<float>(Screen::width() / 2) ? maxX : minX;
        RectTransform* rt = nullptr;
        if (Image* img = m.img.get()) rt = img->gameObject().getComponent<RectTransform>();
        // The margins, and the widget whole inside the safe part of the screen.
        const UiRect extent = rt ? extentOf(*rt) : UiRect{};
        const float xLo = std::max(minX, room.x - extent.x), xHi = std::min(maxX, room.xMax() - extent.xMax());
        const float yLo = std::max(minY, room.y - extent.y), yHi = std::min(maxY, room.yMax() - extent.yMax());
        x = std::clamp(x, xLo, std::max(xLo, xHi));
        y = std::clamp(y, yLo, std::max(yLo, yHi));
        if (rt) {
            const UiRect bounds{std::min(xLo, xHi) + extent.x, std::min(yLo, yHi) + extent.y,
                                std::max(0.0f, xHi - xLo) + extent.width, std::max(0.0f, yHi - yLo) + extent.height};
            Vec2 placed{x, y};
            if (!blocked_.empty()) {
                const bool known = layoutSame && m.clearKnown && m.clearWanted == placed && same(m.clearExtent, extent) &&
                                   same(m.clearBounds, bounds) && m.clearGap == keepOutGap;
                if (!known) {
                    m.clearWanted = placed;
                    m.clearExtent = extent;
                    m.clearBounds = bounds;
                    m.clearGap = keepOutGap;
                    m.clearPlace = placeClear(placed, extent, bounds, blocked_, keepOutGap);
                    m.clearKnown = true;
                }
                placed = m.clearPlace;
            }
            // Pinned: markers of things off screen in about the same direction
            // would lie on one another; a later one slides along its edge
            // past those pinned before it, where that is clear.
            if ((Vec2{x, y} - projected).length() > 0.5f) {
                const bool onSide = std::fabs(placed.x - xLo) < 1 || std::fabs(placed.x - xHi) < 1;
                placed = slideApart(placed, extent, bounds, onSide);
                pinned_.push_back(around(placed, extent));
            }
            rt->setScreenPosition(placed);
        }
        if (Text* meter = m.meter.get()) {
            const int metres = static_cast<int>((at - playerAt).length());
            if (metres != m.metresShown) {
                meter->text = std::to_string(metres) + " m";
                m.metresShown = metres;
            }
        }
    }
}
