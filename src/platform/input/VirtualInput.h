// Named axes and held buttons that on-screen controls write and behaviours
// read by name, in two layers:
//   Layer::Joystick  the joystick kit's axes (Input::axis("Horizontal"))
//   Layer::Virtual   the virtual-input layer: axes and held buttons of any
//                    name, written by on-screen controls (a Joystick on this
//                    layer, a HoldButton's `virtualButton`) and read by the
//                    behaviours of a control set.
// Axes read 0 until written. A button is held in a frame when it is down at
// any moment of that frame: a press and a release that arrive in the same
// frame still read as held for that frame, so no tap is lost.
// The state belongs to the running engine (a new engine starts empty).
#pragma once

#include "platform/widgets/NamedEnum.h"
#include <map>
#include <string>
#include <string_view>

#include "platform/Engine.h"

namespace engine {

class VirtualInput : public System {
public:
    enum class Layer { Joystick = 0, Virtual = 1 };

    static float axis(std::string_view name, Layer layer = Layer::Virtual);
    // Clamped to -1..1.
    static void setAxis(std::string_view name, float value, Layer layer = Layer::Virtual);

    // Held in the current frame (see above).
    static bool button(std::string_view name);
    // Went down / came up in the current frame.
    static bool buttonDown(std::string_view name);
    static bool buttonUp(std::string_view name);
    // Each press needs its release; a button is up when every press is released.
    static void pressButton(std::string_view name);
    static void releaseButton(std::string_view name);

private:
    struct ButtonState {
        int holders = 0;
        int64_t downFrame = -1, upFrame = -1;
    };
    static VirtualInput* instance();
    std::map<std::string, float, std::less<>> axes_[2];
    std::map<std::string, ButtonState, std::less<>> buttons_;
};

// The joystick kit's axes, read by name: Input::axis("Horizontal").
class Input {
public:
    static float axis(std::string_view name) { return VirtualInput::axis(name, VirtualInput::Layer::Joystick); }
};

}  // namespace engine

VT_NAMED_ENUM(engine::VirtualInput::Layer, "Joystick", "Virtual")
