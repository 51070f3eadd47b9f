// The harness's command-line options: --trace, --script, --record and
// --replay, the start from a fresh store that the program's own options ask
// for, and the start and finish hooks that set them up and tear them down
// around the run.
#include "platform/harness/HarnessOptions.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>

#include "platform/App.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/JsonFile.h"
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
//
// A run that is killed cannot remove its folder, so each run holds a lock on
// a file in its folder for as long as it lives (the system lets go of it
// when the process ends, however it ends), and a new run first removes the
// folders of this program whose lock nobody holds.
class FreshDataDir {
public:
    ~FreshDataDir() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        if (lock_ >= 0) ::close(lock_);
    }
    // The folder, made on first use; empty with *error when it cannot be made.
    const std::string& get(std::string* error) {
        if (path_.empty()) {
            const std::filesystem::path tmp = std::filesystem::temp_directory_path();
            removeLeftovers(tmp);
            std::string tmpl = (tmp / (prefix() + "XXXXXX")).string();
            if (char* p = mkdtemp(tmpl.data())) {
                path_ = p;
                lock_ = ::open((path_ + "/" + kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
                if (lock_ >= 0) ::flock(lock_, LOCK_EX | LOCK_NB);
            } else {
                *error = "cannot make a temporary data folder in " + tmp.string() + " (" + std::strerror(errno) + ")";
            }
        }
        return path_;
    }

private:
    static constexpr const char* kLockFile = ".running";
    // A folder without the lock file is one being made right now, or one an
    // older build left: it is taken as left over once it is a day old.
    static constexpr int kUnlockedGraceSeconds = 24 * 60 * 60;

    static std::string prefix() { return Application::name() + "-run-"; }

    // Removes the run folders in `tmp` of this user whose run has ended.
    static void removeLeftovers(const std::filesystem::path& tmp) {
        namespace fs = std::filesystem;
        std::error_code ec;
        int removed = 0;
        for (fs::directory_iterator it(tmp, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.size() != prefix().size() + 6 || name.rfind(prefix(), 0) != 0) continue;
            struct stat st {};
            // Only real folders of this user: never a link, never someone else's.
            if (::lstat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) continue;
            const std::string lockPath = it->path().string() + "/" + kLockFile;
            int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
            bool ended = false;
            if (fd >= 0) {
                ended = ::flock(fd, LOCK_EX | LOCK_NB) == 0;  // nobody holds it: its run is gone
                ::close(fd);
            } else if (errno == ENOENT) {
                ended = std::time(nullptr) - st.st_mtime > kUnlockedGraceSeconds;
            }
            if (!ended) continue;
            std::error_code rmEc;
            fs::remove_all(it->path(), rmEc);
            if (!rmEc) ++removed;
        }
        if (removed) Log::debug("removed " + std::to_string(removed) + " data folder(s) left by earlier runs in " + tmp.string());
    }

    std::string path_;
    int lock_ = -1;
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
        if (!readTextFile(h.scriptPath, text, kMaxScriptBytes, &err)) {
            std::fprintf(stderr, "%s: cannot read the script: %s\n", Application::name().c_str(), err.c_str());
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
