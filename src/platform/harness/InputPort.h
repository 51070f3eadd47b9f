// The door through which scripts, replays and the autoplay bot give input: the
// same path a finger or a key takes. Every input given through it is also
// handed to the session recorder and stamped in the trace ("input").
//
// The default door taps buttons (engine::Button) by object path. The input
// system installs its own driver with setInputDriver() so that presses, held
// buttons, joystick drags and keys go through its pointer and key events.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace engine {
class GameObject;
}

namespace engine::harness {

// What happened to one input: what a finger would meet.
enum class InputResult {
    Ok,
    Missing,          // no object at that path in the running scene
    Hidden,           // the object is there but not active in the hierarchy
    NotInteractable,  // the widget refuses input right now
    NotAWidget,       // the object has nothing that takes this input
    Unsupported,      // no driver for this kind of input is installed
};
const char* resultName(InputResult r);

struct InputEvent {
    enum class Kind { Press, Release, Click, Drag, DragEnd, KeyDown, KeyUp };
    Kind kind = Kind::Click;
    std::string target;  // widget path, or key name
    float x = 0, y = 0;  // Drag: joystick axes
    nlohmann::json toJson() const;
    // False when `j` is not an input written by toJson().
    static bool fromJson(const nlohmann::json& j, InputEvent& out);
};

// The input system's driver. Each call acts on the running scene now.
class InputDriver {
public:
    virtual ~InputDriver() = default;
    virtual InputResult apply(const InputEvent& e) = 0;
};

// Replaces the driver (nullptr: back to the default button taps).
void setInputDriver(std::unique_ptr<InputDriver> driver);

// Gives one input through the installed driver, records it and traces it.
InputResult giveInput(const InputEvent& e);

// Observers of every input given (the session recorder). Returns an id for removal.
int addInputObserver(std::function<void(const InputEvent&)> fn);
void removeInputObserver(int id);

// The object at `path` in the running scene, inactive ones included (nullptr if none).
GameObject* findObjectAnyState(const std::string& path);

}  // namespace engine::harness
