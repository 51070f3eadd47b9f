/*
 * Turns the position of one finger into a knob offset and two axis values. Presses and drags go
 * through follow(), release and disabling through centre(), and both write the result out with
 * publish(). Offsets are measured from rest_, which awake() takes from the knob's starting
 * position, so awake() has to run before the first press.
 */
#include "platform/input/Joystick.h"

namespace engine {

RectTransform* Joystick::knob() const {
    if (RectTransform* h = handle.get()) return h;
    return getComponent<RectTransform>();
}

void Joystick::awake() {
    if (RectTransform* k = knob()) rest_ = k->anchoredPosition;
}

float Joystick::axis(std::string_view name) const {
    if (name == horizontalAxis) return value_.x;
    if (name == verticalAxis) return value_.y;
    return 0;
}

// Takes the knob's current push back out of its screen position, so the answer stays put during a
// drag: a knob at x 560 px, pushed 30 units at scale 2, gives 500.
Vec2 Joystick::centreOnScreen() const {
    RectTransform* k = knob();
    if (!k) return {};
    return k->screenPosition() - (k->anchoredPosition - rest_) * k->scaleFactor();
}

void Joystick::onPointerDown(const PointerEvent& e) {
    if (pointer_ >= 0 && pointer_ != e.pointerId) return;  // another finger has it
    const bool first = pointer_ < 0;
    pointer_ = e.pointerId;
    if (first && floating_) {
        // The whole joystick moves under the thumb: its own rectangle, which
        // carries the knob with it when the knob is a child.
        if (RectTransform* self = getComponent<RectTransform>()) {
            Vec2 by = (e.position - centreOnScreen()) / self->scaleFactor();
            self->anchoredPosition = self->anchoredPosition + by;
            // When the knob is this same rectangle, its rest position has to move along, or the
            // shift would be read as a push.
            if (knob() == self) rest_ = rest_ + by;
            floatedBy_ = floatedBy_ + by;
        }
    }
    follow(e.position);
}

void Joystick::onDrag(const PointerEvent& e) {
    if (e.pointerId == pointer_) follow(e.position);
}

void Joystick::onPointerUp(const PointerEvent& e) {
    if (!e.empty() && e.pointerId != pointer_) return;
    centre();
}

void Joystick::onDisable() { centre(); }

void Joystick::follow(Vec2 px) {
    RectTransform* k = knob();
    if (!k || movementRange <= 0) return;
    Vec2 offset = (px - centreOnScreen()) / k->scaleFactor();
    // The limit is a circle, so a full diagonal push reads about 0.71 on each axis before the dead
    // zone.
    if (offset.length() > movementRange) offset = offset.normalized() * movementRange;
    k->anchoredPosition = rest_ + offset;
    value_ = offset / movementRange;
    const float len = value_.length();
    // With a dead zone of 0.2, a push of 0.6 gives (0.6 - 0.2) / 0.8 = 0.5. This branch also
    // catches length 0, which the next one would divide by.
    if (len <= deadZone_) value_ = {};
    else if (deadZone_ > 0) value_ = value_ * ((len - deadZone_) / (1 - deadZone_) / len);
    publish();
}

void Joystick::centre() {
    pointer_ = -1;
    // Undone before the knob is placed below, because rest_ may have been shifted as well.
    if (floatedBy_.x != 0 || floatedBy_.y != 0) {
        // A floating joystick goes back to its place.
        if (RectTransform* self = getComponent<RectTransform>()) {
            self->anchoredPosition = self->anchoredPosition - floatedBy_;
            if (knob() == self) rest_ = rest_ - floatedBy_;
        }
        floatedBy_ = {};
    }
    if (RectTransform* k = knob()) k->anchoredPosition = rest_;
    value_ = {};
    publish();
}

void Joystick::publish() {
    VirtualInput::setAxis(horizontalAxis, value_.x, layer);
    VirtualInput::setAxis(verticalAxis, value_.y, layer);
}

}  // namespace engine

using engine::Joystick;

VT_REGISTER(Joystick, 0) {
    c.field("movementRange", &Joystick::movementRange);
    c.field("horizontalAxis", &Joystick::horizontalAxis);
    c.field("verticalAxis", &Joystick::verticalAxis);
    c.field("layer", &Joystick::layer);
    c.field("handle", &Joystick::handle);
}
