// What every drawn widget has: a tint and whether it takes touches.
// A graphic is drawn and hit only while it is live (its object active in the
// hierarchy and the component enabled) and it sits under a Canvas.
#pragma once

#include "platform/Engine.h"

namespace engine {

class Canvas;

class Graphic : public Behaviour {
    VT_COMPONENT(Graphic)
public:
    Color color = Color::white();
    bool raycastTarget = true;  // false: touches pass through to what lies below

    // The colour as drawn: the tint times the non-interactable tint of a
    // Button or HoldButton on the same object.
    Color displayColor() const;
    // A Button or HoldButton on the same object is held down by a finger (drawn pressed).
    bool pressed() const;
    // A Button or HoldButton on the same object cannot be pressed.
    bool disabled() const;
    // The top-level canvas above (or on) this object; nullptr when there is none.
    Canvas* canvas() const;

    // `c` as a graphic, or nullptr (by class record: cheaper than a dynamic_cast
    // on the per-frame walks over every widget).
    static Graphic* from(Component* c);
    static const Graphic* from(const Component* c) { return from(const_cast<Component*>(c)); }
};

}  // namespace engine
