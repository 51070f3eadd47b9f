// Play scripts: timed input actions and waits for trace records, one step a
// line (the format is docs/SCRIPTING.md). A script is parsed and checked as a
// whole before the run; every error names its line.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace engine::harness {

// When a step runs, relative to the run or to the step before it.
struct StepTiming {
    enum class Kind {
        Now,          // right after the step before
        At,           // at game time `value` (seconds since the start of the run)
        AfterGame,    // `value` seconds of game time after the step before
        AfterReal,    // `value` seconds of unscaled time after the step before
        AfterFrames,  // `value` frames after the step before
    };
    Kind kind = Kind::Now;
    double value = 0;
};

struct ScriptStep {
    enum class Action { Press, Release, Click, Hold, Drag, Key, Wait, Quit };
    int line = 0;  // 1-based line in the script file
    StepTiming timing;
    Action action = Action::Click;
    std::string target;    // widget path, or key name for Key
    double duration = -1;  // Hold, Drag, Key: how long before the release (< 0: Drag stays)
    float x = 0, y = 0;    // Drag: joystick axes in -1..1
    // Wait: the record type and the fields it must hold (compared as text).
    std::string eventType;
    std::vector<std::pair<std::string, std::string>> eventFields;
    double timeout = 120;  // Wait: seconds of unscaled time before the script fails
};

struct Script {
    std::string file;
    std::vector<ScriptStep> steps;
};

const char* actionName(ScriptStep::Action a);

// The largest script file read (a script of thousands of steps is a few
// dozen kilobytes).
inline constexpr size_t kMaxScriptBytes = 1u << 20;

// Parses `text` (labelled `file` in errors). False with *error of the form
// "FILE:LINE: what is wrong" on the first bad line.
bool parseScript(const std::string& text, const std::string& file, Script& out, std::string* error);

// Every object path that the scenes of the scene list build, template
// instances expanded (inactive objects included): what a script may name.
class WidgetIndex {
public:
    // Reads assets/scenes.json and the scene and template files under `assetsDir`.
    // False with *error when the scene list cannot be read.
    bool load(const std::string& assetsDir, std::string* error);
    void add(const std::string& path) { paths_.push_back(path); }
    bool contains(const std::string& path) const;

private:
    std::vector<std::string> paths_;
};

// Checks that every widget the script names exists in some scene. False with
// *error "FILE:LINE: ..." for the first one that does not.
bool checkWidgets(const Script& script, const WidgetIndex& index, std::string* error);

}  // namespace engine::harness
