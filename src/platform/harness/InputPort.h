// The door through which scripts, replays and the autoplay bot give input: the
// same path a finger or a key takes. Every input given through it is also
// handed to the session recorder and stamped in the trace ("input").
//
// The default door is a finger per widget: it queues pointer events at the
// widget's centre (engine::PointerInput), after the checks of WidgetDriver,
// so presses, held buttons and joystick drags reach the widgets exactly as
// touches do, in the same frame. Another driver can be installed with
// setInputDriver() (a host with keys of its own).
//
// A window host gives what the player does through the same door, as the
// device reported it: pointers (mouse, touches) at pixel positions, keys,
// the gamepad's stick, the window's size and its focus, and what the system
// does to the app (App: "background", "foreground", "low_memory",
// "terminating"). These go straight
// to the input system, unchecked, exactly as they came, so a session played
// in a window records and replays like any other.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace engine::harness {

// What happened to one input: what a finger would meet.
enum class InputResult {
    Ok,
    Missing,          // no object at that path in the running scene
    Hidden,           // the object is there but not active in the hierarchy
    NotInteractable,  // the widget refuses input right now
    Covered,          // another widget lies over it and would take the touch
    NotAWidget,       // the object has nothing that takes this input
    Unsupported,      // no driver for this kind of input is installed
};
const char* resultName(InputResult r);

struct InputEvent {
    enum class Kind {
        Press, Release, Click, Drag, DragEnd, KeyDown, KeyUp,             // widgets and keys
        PointerDown, PointerMove, PointerUp, Stick, Screen, Focus, App,   // a window's devices, the system
    };
    Kind kind = Kind::Click;
    std::string target;  // widget path, key name, "lost"/"gained" (Focus), what happened (App)
    float x = 0, y = 0;  // Drag, Stick: axes; pointers: pixels from the bottom left; Screen: width, height
    int pointer = 0;     // pointers: which one (0 the mouse, 1.. touches)
    bool raw() const { return kind >= Kind::PointerDown; }
    nlohmann::json toJson() const;
    // False when `j` is not an input written by toJson().
    static bool fromJson(const nlohmann::json& j, InputEvent& out);
};

struct InputOutcome {
    InputResult result = InputResult::Ok;
    std::string reason;  // why not, naming the widget (empty when Ok)
};

// Turns inputs into the input system's events. Each call acts on the running
// scene now; the events take effect in the input step of this frame when
// given from a frame-start hook (FrameHooks.h).
class InputDriver {
public:
    virtual ~InputDriver() = default;
    virtual InputOutcome apply(const InputEvent& e) = 0;
};

// What the app's life cycle does (App inputs, and Focus):
//  - focus lost, or the app sent to the background: keys and fingers are let
//    go and the application is paused (behaviours and systems hear
//    onApplicationPause: the sound stops, the game pauses);
//  - it resumes once it has the focus and is in the foreground again;
//  - to the background, low memory, terminating: the store saves now what it
//    could not save before, as the system may end the process without a word;
//    low memory also lets every system drop what it can make again;
//    terminating ends the run.
// Replaces the driver (nullptr: back to the default fingers).
void setInputDriver(std::unique_ptr<InputDriver> driver);

// Gives one input through the installed driver, records it and traces it.
InputOutcome giveInput(const InputEvent& e);

// Observers of every input given (the session recorder). Returns an id for removal.
int addInputObserver(std::function<void(const InputEvent&)> fn);
void removeInputObserver(int id);

}  // namespace engine::harness
