// A full-screen overlay picture on a scene object: shown in every frame in
// which the component is live (activate the object to show it).
#pragma once

#include "platform/widgets/Overlay.h"

namespace engine {

class OverlayImage : public Behaviour {
    VT_COMPONENT(OverlayImage)
public:
    Sprite sprite;
    Color color = Color::white();
    void update() override { Overlay::drawFullScreen(sprite, color); }
};

}  // namespace engine
