#include "actors/MinimapItem.h"

using namespace engine;

VT_REGISTER(MinimapItem, 0) {
    c.field("hidden", &MinimapItem::hidden);
    c.method("HideItem", &MinimapItem::HideItem);
    c.method("ShowItem", &MinimapItem::ShowItem);
    c.method("DestroyItem", &MinimapItem::DestroyItem);
}

void MinimapItem::DestroyItem(bool immediate) {
    if (immediate) {
        hidden = true;
        removed = true;
    }
    engine::destroy(this);
}
