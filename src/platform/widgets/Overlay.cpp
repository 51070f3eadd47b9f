/*
 * Queues full-screen pictures on the current engine's Overlay system; without one, requests are
 * dropped.
 */
#include "platform/widgets/Overlay.h"

namespace engine {

VT_SYSTEM(Overlay, 13);

void Overlay::drawFullScreen(const Sprite& sprite, Color color) {
    if (!Engine::exists()) return;
    if (auto* o = Engine::current().system<Overlay>()) o->items_.push_back({sprite, color});
}

const std::vector<OverlayItem>& Overlay::items() {
    // Static, so the returned reference stays valid without a system.
    static const std::vector<OverlayItem> none;
    if (!Engine::exists()) return none;
    auto* o = Engine::current().system<Overlay>();
    return o ? o->items_ : none;
}

}  // namespace engine
