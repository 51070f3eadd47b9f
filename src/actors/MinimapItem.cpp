/*
 * Items join one static list when enabled and leave it when disabled, so its order is the order of
 * enabling.
 */
#include "actors/MinimapItem.h"

using namespace engine;

VT_REGISTER(MinimapItem, 0) {
    c.field("hidden", &MinimapItem::hidden);
    c.field("color", &MinimapItem::color);
    c.field("icon", &MinimapItem::icon);
    c.method("HideItem", &MinimapItem::HideItem);
    c.method("ShowItem", &MinimapItem::ShowItem);
    c.method("DestroyItem", &MinimapItem::DestroyItem);
}

void MinimapItem::onEnable() { all_.push_back(this); }
void MinimapItem::onDisable() { std::erase(all_, this); }

void MinimapItem::DestroyItem(bool immediate) {
    if (immediate) {
        hidden = true;
        // Without this, a ShowItem call later in the same frame would bring the icon back.
        removed = true;
    }
    engine::destroy(this);
}
