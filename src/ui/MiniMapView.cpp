/*
 * Keeps shown_ in step with the live minimap items once a frame. Entries whose item is gone are
 * dropped first, then the listed items get their icons placed, and last the icons of disabled
 * items are hidden. An icon is made when its item first comes into view, then switched on and off
 * rather than rebuilt.
 */
#include "ui/MiniMapView.h"

#include <algorithm>
#include <cmath>

#include "actors/MinimapItem.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/RectTransform.h"
#include "ui/MiniMap.h"

using namespace engine;

VT_REGISTER(MiniMapView, 0) {
    c.field("miniMap", &MiniMapView::miniMap);
    c.field("icon", &MiniMapView::icon);
    c.field("range", &MiniMapView::range);
}

// After the updates, so the map shows where things are this frame.
void MiniMapView::lateUpdate() {
    auto* panel = gameObject().getComponent<RectTransform>();
    MiniMap* view = miniMap.get();
    GameObject* tpl = icon.get();
    // Written as !(range > 0) so that a NaN range is turned away too; range is a divisor below.
    if (!panel || !view || !tpl || !(range > 0)) return;
    // Icons of items that are gone go with them.
    std::erase_if(shown_, [](Shown& s) {
        if (s.item) return false;
        if (GameObject* g = s.icon.get()) Engine::current().destroy(g);
        return true;
    });
    const Vec3 centre = view->transform().position();
    const Vec2 half = panel->sizeDelta * 0.5f;
    for (MinimapItem* item : MinimapItem::all()) {
        auto it = std::find_if(shown_.begin(), shown_.end(), [&](const Shown& s) { return s.item.get() == item; });
        const Vec3 d = item->transform().position() - centre;
        // Across and up are tested separately, so the area is a square: with range 60, an item at
        // (50, 50) shows though it is about 71 m away.
        const bool visible = item->shown() && std::fabs(d.x) <= range && std::fabs(d.z) <= range;
        if (it == shown_.end()) {
            if (!visible) continue;
            GameObject* g = Engine::current().instantiate(*tpl, &transform());
            shown_.push_back({item, g});
            it = shown_.end() - 1;
        }
        GameObject* g = it->icon.get();
        if (!g) continue;
        if (g->activeSelf() != visible) g->setActive(visible);
        if (!visible) continue;
        if (auto* img = g->getComponent<Image>()) {
            img->color = item->color;
            if (!item->icon.empty()) img->sprite = item->icon;
        }
        // With range 60 and a panel 200 wide, half.x is 100, so an item 30 m along +x sits 50
        // right of the centre.
        if (auto* rt = g->getComponent<RectTransform>()) rt->anchoredPosition = {d.x / range * half.x, d.z / range * half.y};
    }
    // Items that were disabled are no longer in the list: their icons hide.
    for (Shown& s : shown_)
        if (MinimapItem* item = s.item.get(); item && !item->isActiveAndEnabled())
            if (GameObject* g = s.icon.get(); g && g->activeSelf()) g->setActive(false);
}
