/*
 * Picks out the graphics among an object's components and works out how they look from a Button or
 * HoldButton beside them. The state queries walk the object's live components afresh on each call,
 * so a change to a button shows at the next query. Canvas passes components through from() when it
 * builds the draw list and tests touches, and stores displayColor() in each draw item.
 */
#include "platform/widgets/Graphic.h"

#include "platform/widgets/Button.h"
#include "platform/widgets/Canvas.h"
#include "platform/widgets/HoldButton.h"

namespace engine {

// The class check has to come before the static_cast, which checks nothing itself. Derived classes
// such as Image pass too.
Graphic* Graphic::from(Component* c) {
    return c && !c->isDestroyed() && c->classInfo().isA(staticClass()) ? static_cast<Graphic*>(c) : nullptr;
}

Color Graphic::displayColor() const {
    static const ClassInfo& button = Button::staticClass();
    static const ClassInfo& hold = HoldButton::staticClass();
    for (auto& c : gameObject().components()) {
        if (c->isDestroyed()) continue;
        const ClassInfo& ci = c->classInfo();
        if (ci.isA(button)) {
            auto* b = static_cast<const Button*>(c.get());
            // The first non-interactable button in component order decides, so the tints of two
            // are not multiplied together.
            if (!b->interactable) return color * b->disabledColor;
        } else if (ci.isA(hold)) {
            auto* h = static_cast<const HoldButton*>(c.get());
            if (!h->interactable) return color * h->disabledColor;
        }
    }
    return color;
}

bool Graphic::pressed() const {
    static const ClassInfo& button = Button::staticClass();
    static const ClassInfo& hold = HoldButton::staticClass();
    for (auto& c : gameObject().components()) {
        if (c->isDestroyed()) continue;
        const ClassInfo& ci = c->classInfo();
        if (ci.isA(button) && static_cast<const Button*>(c.get())->pressed()) return true;
        // HoldButton does not derive from Button, so it needs its own test.
        if (ci.isA(hold) && static_cast<const HoldButton*>(c.get())->held()) return true;
    }
    return false;
}

bool Graphic::disabled() const {
    static const ClassInfo& button = Button::staticClass();
    static const ClassInfo& hold = HoldButton::staticClass();
    for (auto& c : gameObject().components()) {
        if (c->isDestroyed()) continue;
        const ClassInfo& ci = c->classInfo();
        if (ci.isA(button) && !static_cast<const Button*>(c.get())->interactable) return true;
        if (ci.isA(hold) && !static_cast<const HoldButton*>(c.get())->interactable) return true;
    }
    return false;
}

Canvas* Graphic::canvas() const { return Canvas::rootCanvasOf(gameObject()); }

}  // namespace engine

using engine::Graphic;

VT_REGISTER(Graphic, 0) {
    c.field("color", &Graphic::color);
    c.field("raycastTarget", &Graphic::raycastTarget);
}
