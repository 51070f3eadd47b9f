// An object's icon on the minimap. The minimap draws the items that are
// live and not hidden; an owner hides its icon, or removes it for good when
// the object it stands for is gone (a destroyed enemy).
#pragma once

#include "platform/Engine.h"

class MinimapItem : public engine::Behaviour {
    VT_COMPONENT(MinimapItem)
public:
    bool hidden = false;
    bool removed = false;  // DestroyItem ran: the icon is gone for good

    void HideItem() { hidden = true; }
    void ShowItem() { if (!removed) hidden = false; }
    // Removes the icon for good. With `immediate` it stops showing at once;
    // otherwise it shows until the end of the frame. The component itself is
    // destroyed at the end of the frame either way; the object it stands for
    // is left alone.
    void DestroyItem(bool immediate);
    bool shown() const { return !hidden && !removed && !isDestroyed() && isActiveAndEnabled(); }
};
