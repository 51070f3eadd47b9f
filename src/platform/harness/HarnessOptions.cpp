// The harness's command-line options: --trace, --script, --record and
// --replay, the start from a fresh store that the program's own options ask
// for, and the start and finish hooks that set them up and tear them down
// around the run.
#include "platform/harness/HarnessOptions.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/App.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Store.h"
#include "platform/Trace.h"
#include "platform/harness/FrameHooks.h"
#include "platform/harness/ScriptPlayer.h"
#include "platform/harness/SessionRecord.h"
#include "platform/harness/TraceFile.h"

namespace engine::harness {
namespace {

// A data folder made for this run alone and removed when the program ends,
// so a replay or a fresh start never touches the data of other runs.
class FreshDataDir {
public:
    ~FreshDataDir() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // The folder, made on first use; empty with *error when it cannot be made.
    const std::string& get(std::string* error) {
        if (path_.empty()) {
            std::string tmpl = (std::filesystem::temp_directory_path() / (Application::name() + "-run-XXXXXX")).string();
            if (char* p = mkdtemp(tmpl.data())) path_ = p;
            else *error = "cannot make a temporary data folder in " + std::filesystem::temp_directory_path().string();
        }
        return path_;
    }

private:
    std::string path_;
};

struct FreshStart {
    std::string option;
    std::function<void(Store&)> fill;
};

struct Harness {
    std::string tracePath, scriptPath, recordPath, replayPath;
    std::vector<FreshStart> freshStarts;
    FreshDataDir freshDir;
    SessionReplay replay;
    bool replaying = false;
    // Live during the run.
    TraceFile trace;
    SessionRecorder recorder;
    std::unique_ptr<ScriptPlayer> script;
};
Harness& H() {
    static Harness h;
    return h;
}

bool readFile(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return true;
}

bool needValue(const std::string& v, const char* opt, std::string* e) {
    if (!v.empty()) return true;
    *e = std::string(opt) + " needs a file";
    return false;
}

int onStart(Engine& engine, const AppOptions& opts) {
    Harness& h = H();
    if (h.replaying && !h.scriptPath.empty()) {
        std::fprintf(stderr, "%s: --replay plays the recorded inputs; it cannot be combined with --script\n", Application::name().c_str());
        return 2;
    }
    if (!h.freshStarts.empty() || h.replaying) {
        // These start from a store of their own: it must not hold anyone's progress.
        if (!Store::instance().entries().empty()) {
            std::fprintf(stderr, "%s: %s needs a fresh data folder, but the store in %s already holds values\n", Application::name().c_str(),
                         h.replaying ? "--replay" : h.freshStarts.front().option.c_str(), opts.dataDir.c_str());
            return 2;
        }
    }
    if (h.replaying) h.replay.restoreState();
    for (const FreshStart& f : h.freshStarts) f.fill(Store::instance());
    if (!h.scriptPath.empty()) {
        std::string text, err;
        if (!readFile(h.scriptPath, text)) {
            std::fprintf(stderr, "%s: cannot read the script '%s'\n", Application::name().c_str(),
                         h.scriptPath.c_str());
            return 2;
        }
        Script script;
        WidgetIndex index;
        if (!parseScript(text, h.scriptPath, script, &err) || !index.load(engine.config().assetsDir, &err) ||
            !checkWidgets(script, index, &err)) {
            std::fprintf(stderr, "%s: the script is refused: %s\n", Application::name().c_str(), err.c_str());
            return 2;
        }
        h.script = std::make_unique<ScriptPlayer>(std::move(script));
    }
    std::string err;
    if (!h.tracePath.empty() && !h.trace.open(h.tracePath, &err)) {
        std::fprintf(stderr, "%s: %s\n", Application::name().c_str(), err.c_str());
        return 2;
    }
    if (!h.recordPath.empty() && !h.recorder.open(h.recordPath, Random::currentSeed(), opts.scene, &err)) {
        std::fprintf(stderr, "%s: %s\n", Application::name().c_str(), err.c_str());
        return 2;
    }
    if (Trace::enabled()) traceStarted();
    if (Trace::enabled()) Trace::emit("session", {{"seed", Random::currentSeed()}, {"scene", opts.scene}});
    if (h.replaying) h.replay.start();
    return 0;
}

void onFinish(Engine&, const AppOptions&) {
    Harness& h = H();
    if (h.script && h.script->failed()) {
        Log::error("the script failed: " + h.script->failure());
        AppHooks::setExitStatus(1);
    }
    h.replay.stop();
    h.script.reset();
    h.recorder.close();
    h.trace.close();
}

const bool registered = [] {
    OptionRegistry::add({"--trace", "FILE", "write what the game does as JSON lines to FILE (docs/SCRIPTING.md)",
                         [](const std::string& v, AppOptions&, std::string* e) {
                             if (!needValue(v, "--trace", e)) return false;
                             H().tracePath = v;
                             return true;
                         }});
    OptionRegistry::add({"--script", "FILE", "play the input script FILE (docs/SCRIPTING.md); a bad script exits with 2",
                         [](const std::string& v, AppOptions&, std::string* e) {
                             if (!needValue(v, "--script", e)) return false;
                             H().scriptPath = v;
                             return true;
                         }});
    OptionRegistry::add({"--record", "FILE", "save the seed and every input with its frame to FILE",
                         [](const std::string& v, AppOptions&, std::string* e) {
                             if (!needValue(v, "--record", e)) return false;
                             H().recordPath = v;
                             return true;
                         }});
    OptionRegistry::add({"--replay", "FILE", "play a recorded session back headless, in a fresh data folder",
                         [](const std::string& v, AppOptions& a, std::string* e) {
                             if (!needValue(v, "--replay", e)) return false;
                             Harness& h = H();
                             if (!h.replay.load(v, e)) return false;
                             h.replaying = true;
                             h.replayPath = v;
                             a.headless = true;
                             a.seed = h.replay.header().seed;
                             a.seedGiven = true;
                             a.scene = h.replay.header().scene;
                             if (a.dataDir.empty()) {
                                 a.dataDir = h.freshDir.get(e);
                                 if (a.dataDir.empty()) return false;
                             }
                             return true;
                         }});
    AppHooks::onStart(onStart);
    AppHooks::onFinish(onFinish);
    return true;
}();

}  // namespace

bool startFromFreshStore(const std::string& option, AppOptions& opts, std::function<void(Store&)> fill,
                         std::string* error) {
    Harness& h = H();
    if (opts.dataDir.empty()) {
        opts.dataDir = h.freshDir.get(error);
        if (opts.dataDir.empty()) return false;
    }
    h.freshStarts.push_back({option, std::move(fill)});
    return true;
}

}  // namespace engine::harness
