/*
 * Turns a finger's position into a knob position and two axis values. The first pointer to press
 * owns the stick until it is released or the joystick is disabled. follow() moves the knob and
 * centre() puts it back; both store the result in value_ and publish it to VirtualInput. Offsets
 * are measured from rest_, which awake() records.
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

// Takes the knob's displacement back out, so the centre stays put during a drag: a knob at x 340,
// moved 20 units at scale 2, gives 300.
Vec2 Joystick::centreOnScreen() const {
    RectTransform* k = knob();
    if (!k) return {};
    return k->screenPosition() - (k->anchoredPosition - rest_) * k->scaleFactor();
}

void Joystick::onPointerDown(const PointerEvent& e) {
    if (pointer_ >= 0 && pointer_ != e.pointerId) return;  // another finger has it
    pointer_ = e.pointerId;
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
    // With a range of 100, an offset of (300, 400) has length 500 and becomes (60, 80), so value_
    // is (0.6, 0.8).
    if (offset.length() > movementRange) offset = offset.normalized() * movementRange;
    k->anchoredPosition = rest_ + offset;
    value_ = offset / movementRange;
    publish();
}

void Joystick::centre() {
    pointer_ = -1;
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
