// The on-screen joystick of the joystick kit.
//
// Pressing it and dragging moves the handle with the finger, up to
// `movementRange` canvas units from its rest position; the axes are the
// handle's offset divided by the range, each in -1..1, published under
// `horizontalAxis` / `verticalAxis` in its input layer (the joystick kit's by
// default: Input::axis("Horizontal")) and readable on the component.
// Releasing it (the finger lifts, the pointer is cancelled, the joystick is
// hidden or disabled, or onPointerUp with an empty PointerEvent from code)
// puts the handle back at the centre and the axes at 0.
//
// Two settings of the player's hold for every joystick: a dead zone (a push
// shorter than that part of the range reads 0, and the rest of the range is
// spread over 0..1 again), and floating: the joystick comes to where the
// thumb lands on it and goes back to its place when the thumb lifts.
#pragma once

#include <string>
#include <string_view>

#include "platform/Engine.h"
#include "platform/input/PointerEvent.h"
#include "platform/input/VirtualInput.h"
#include "platform/widgets/RectTransform.h"

namespace engine {

class Joystick : public Behaviour, public PointerHandler {
    VT_COMPONENT(Joystick)
public:
    float movementRange = 100;  // canvas units
    std::string horizontalAxis = "Horizontal";
    std::string verticalAxis = "Vertical";
    VirtualInput::Layer layer = VirtualInput::Layer::Joystick;
    Ref<RectTransform> handle;  // the knob that moves; empty: this object's own rectangle

    float horizontal() const { return value_.x; }
    float vertical() const { return value_.y; }
    // By name: horizontalAxis or verticalAxis; 0 for any other name.
    float axis(std::string_view name) const;
    bool held() const { return pointer_ >= 0; }
    // Where the handle rests, in screen pixels.
    Vec2 centreOnScreen() const;

    static float deadZone() { return deadZone_; }
    static void setDeadZone(float part) { deadZone_ = clamp(part, 0.0f, 0.9f); }
    static bool floating() { return floating_; }
    static void setFloating(bool on) { floating_ = on; }

    void onPointerDown(const PointerEvent& e) override;
    void onDrag(const PointerEvent& e) override;
    void onPointerUp(const PointerEvent& e) override;
    // The kit's name for the release; an empty event lets go whatever holds it.
    void OnPointerUp(const PointerEvent& e) { onPointerUp(e); }

    void awake() override;
    void onDisable() override;

private:
    RectTransform* knob() const;
    void follow(Vec2 px);
    void centre();
    void publish();
    Vec2 rest_{};
    Vec2 value_{};
    int pointer_ = -1;
    Vec2 floatedBy_{};  // how far a floating joystick moved to the thumb, in canvas units
    static inline float deadZone_ = 0;
    static inline bool floating_ = false;
};

}  // namespace engine
