// Immediate-mode full-screen pictures drawn over everything (the underwater
// overlay): whoever wants one calls Overlay::drawFullScreen() in every frame
// it should show, from an update or late update; the list is emptied at the
// start of each frame and the renderer draws what was asked for, in order.
// OverlayImage does the asking for a scene object.
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/widgets/Sprite.h"

namespace engine {

struct OverlayItem {
    Sprite sprite;
    Color color;
};

class Overlay : public System {
public:
    static void drawFullScreen(const Sprite& sprite, Color color = Color::white());
    // What was asked for in the current frame.
    static const std::vector<OverlayItem>& items();

    void onFrameStart() override { items_.clear(); }

private:
    std::vector<OverlayItem> items_;
};

}  // namespace engine
