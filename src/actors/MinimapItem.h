// An object's icon on the minimap. The minimap draws the items that are
// live and not hidden; an owner hides its icon, or removes it for good when
// the object it stands for is gone (a destroyed enemy).
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/widgets/Sprite.h"

class MinimapItem : public engine::Behaviour {
    VT_COMPONENT(MinimapItem)
public:
    bool hidden = false;
    bool removed = false;  // DestroyItem ran: the icon is gone for good
    engine::Color color{0.75f, 0.22f, 0.17f, 1};  // the icon's colour on the map
    // The icon's shape, so kinds differ by more than colour; empty: the map's own icon.
    engine::Sprite icon;

    void HideItem() { hidden = true; }
    void ShowItem() { if (!removed) hidden = false; }
    // Removes the icon for good. With `immediate` it stops showing at once;
    // otherwise it shows until the end of the frame. The component itself is
    // destroyed at the end of the frame either way; the object it stands for
    // is left alone.
    void DestroyItem(bool immediate);
    bool shown() const { return !hidden && !removed && !isDestroyed() && isActiveAndEnabled(); }

    // The enabled items of the running scene, for the map's drawing.
    static const std::vector<MinimapItem*>& all() { return all_; }
    void onEnable() override;
    void onDisable() override;

private:
    static inline std::vector<MinimapItem*> all_;
};
