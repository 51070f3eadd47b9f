/*
 * Multiplies a graphic's colour by the disabled tint while a Button, checked first, or a
 * HoldButton beside it is not interactable; an interactable Button still leaves the HoldButton to
 * be checked.
 */
#include "platform/ui/Graphic.h"

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/HoldButton.h"

namespace engine {

Color Graphic::displayColor() const {
    if (auto* b = getComponent<Button>(); b && !b->interactable) return color * b->disabledColor;
    if (auto* h = getComponent<HoldButton>(); h && !h->interactable) return color * h->disabledColor;
    return color;
}

Canvas* Graphic::canvas() const { return Canvas::rootCanvasOf(gameObject()); }

}  // namespace engine

using engine::Graphic;

VT_REGISTER(Graphic, 0) {
    c.field("color", &Graphic::color);
    c.field("raycastTarget", &Graphic::raycastTarget);
}
