// The program: options, data folder, store, log, the engine and the loop
// that drives its frames.
//
// Engine parts add their own command-line options (OptionRegistry) and hooks
// that run once the engine exists (AppHooks). A Host drives the frames: the
// headless host steps simulated time (1/60 s per frame, real time simulated
// alongside); the window host paces real frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"

namespace engine {

class Engine;

struct AppOptions {
    bool headless = false;
    bool help = false;
    double seconds = -1;   // end the run after this much real time (< 0: no limit)
    int64_t frames = -1;   // end the run after this many frames (< 0: no limit)
    bool seedGiven = false;
    uint64_t seed = 0;
    std::string dataDir;   // empty: the default folder
    bool verbose = false;
    std::string scene;     // start here instead of build index 0
    std::string assetsDir; // empty: the assets of the source tree
    int width = 0, height = 0;  // the screen's size (--size); 0: the window's saved size, 1280 x 720 headless
    SafeInsets safeInsets;      // what a phone's notch and corners hide (--safe-area)
};

struct OptionDef {
    std::string name;       // "--trace"
    std::string valueName;  // "FILE"; empty for a flag
    std::string help;
    // Applies the value; returns false with *error set when the value is bad.
    std::function<bool(const std::string& value, AppOptions& opts, std::string* error)> apply;
};

class OptionRegistry {
public:
    static void add(OptionDef def);
    static const std::vector<OptionDef>& all();
};

// Parses argv into opts; false with *error naming the bad option or value.
bool parseOptions(int argc, char** argv, AppOptions& opts, std::string* error);
std::string usageText();

class Host {
public:
    virtual ~Host() = default;
    // Runs frames until the engine quits or the options' limit is reached.
    virtual int run(Engine& engine, const AppOptions& opts) = 0;
};

struct AppHooks {
    // Called once the engine exists, before the first scene opens. Returning
    // a non-zero value ends the program with that status.
    static void onStart(std::function<int(Engine&, const AppOptions&)> fn);
    // Called after the loop ends, before the engine is torn down.
    static void onFinish(std::function<void(Engine&, const AppOptions&)> fn);
    // The window host, used when a display is available and --headless is not given.
    static void setWindowHost(std::function<std::unique_ptr<Host>(const AppOptions&)> factory);
    // Makes the program end with `status` (non-zero) once the loop ends, unless
    // the host itself failed (a script that timed out, a replay that diverged).
    static void setExitStatus(int status);
    // The real time the headless host gives each frame (default: 1/60 s). A
    // replay hands back the times of the recorded frames.
    static void setFrameDelta(std::function<double()> fn);
    static double frameDelta();
    static int exitStatus();
    static std::vector<std::function<int(Engine&, const AppOptions&)>>& starts();
    static std::vector<std::function<void(Engine&, const AppOptions&)>>& finishes();
    static std::function<std::unique_ptr<Host>(const AppOptions&)>& windowHost();
};

// Steps AppHooks::frameDelta() (1/60 s) per frame until quit or the limit.
class HeadlessHost : public Host {
public:
    int run(Engine& engine, const AppOptions& opts) override;
};

// True when the frame limit or the time limit (real time since start-up,
// simulated headless) of the options has been reached.
bool runLimitReached(const AppOptions& opts);

// The program's exit status when values written to the store during the run
// could not be saved by its end (the disk full, the file size limit reached).
inline constexpr int kExitProgressNotSaved = 3;

int appMain(int argc, char** argv);

}  // namespace engine
