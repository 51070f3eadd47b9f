// Drives the widgets the way a finger does, for tests and scripted play.
//
// Widgets are named by their object path in the scene ("Canvas/PauseDialouge/Resume",
// from a scene root down by child names; inactive objects are found too so
// that the reason can be told). Every action queues pointer events at the
// widget's centre through PointerInput and runs one frame (hold runs for the
// time asked), so the events go down the same path as a touch. An action on
// a widget that cannot be pressed queues nothing and says why:
//   "Canvas/Pause: no such object", "...: hidden (object 'Pause' is inactive)",
//   "...: hidden (Image disabled)", "...: not interactable",
//   "...: covered by 'Canvas/Popup'", "...: takes no touches", "...: not on a screen canvas".
#pragma once

#include <string>
#include <string_view>

#include "platform/Engine.h"

namespace engine {

class Joystick;

struct DriveResult {
    bool ok = true;
    std::string error;  // why not, naming the widget path
    explicit operator bool() const { return ok; }
};

class WidgetDriver {
public:
    explicit WidgetDriver(Engine& engine) : engine_(engine) {}

    // Checks without touching.
    DriveResult canPress(std::string_view path) const;
    // Finger down on the widget (held until release()).
    DriveResult press(std::string_view path, int pointer = 0);
    // Lifts the finger that `pointer` names, where it is.
    DriveResult release(int pointer = 0);
    // Down and up in the same frame.
    DriveResult click(std::string_view path, int pointer = 0);
    // Down, `seconds` of frames, up.
    DriveResult hold(std::string_view path, double seconds, int pointer = 0);
    // Presses the joystick at `path` and drags it so that its axes read `axes`
    // (clamped to its range); the finger stays down until release(pointer).
    DriveResult dragJoystick(std::string_view path, Vec2 axes, int pointer = 0);
    // Moves a finger already down to `px`.
    DriveResult moveTo(Vec2 px, int pointer = 0);

    // The object at `path`, active or not; nullptr when none.
    GameObject* findAny(std::string_view path) const;
    // The centre of the widget in screen pixels.
    Vec2 centreOf(const GameObject& go) const;

private:
    Engine& engine_;
};

}  // namespace engine
