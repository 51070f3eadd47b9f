/*
 * Runs the program from its command line to its exit status. The option table turns argv into an
 * AppOptions, and appMain uses that to open the data folder, log, store and settings, seed the
 * random draws, build the engine and open the first scene. A Host then steps frames until the
 * engine quits or a run limit is reached. Options, hooks and the window host live in
 * function-local statics shared by the whole process, so other parts register into them before
 * appMain reads them. Start hooks run before the scene list loads, finish hooks after the loop
 * while the engine still exists, and the store is closed last.
 */
#include "platform/App.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "platform/Application.h"
#include "platform/DataDir.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/PlayerSettings.h"
#include "platform/Random.h"
#include "platform/Store.h"
#include "platform/Time.h"

namespace engine {

namespace {
// Built on first use, so a part that adds an option during static set-up finds a live vector
// whatever order the parts start in.
std::vector<OptionDef>& options() {
    static std::vector<OptionDef> o;
    return o;
}

// The numbers of the options: the whole text must be the number, and a
// value the type cannot hold (nan, inf, beyond the range) is refused rather
// than clamped.
bool parseDouble(const std::string& v, double& out) {
    char* end = nullptr;
    // The conversion sets errno on a range error but does not clear it on success, so an old
    // ERANGE would otherwise refuse a good number.
    errno = 0;
    out = std::strtod(v.c_str(), &end);
    return !v.empty() && end && *end == '\0' && std::isfinite(out) && errno != ERANGE;
}
// Base 10 only: "0x10" stops at the x, so `end` is not at the terminator and the text is refused.
// `out` is written even on failure, so only the result tells whether it can be used.
bool parseInt64(const std::string& v, int64_t& out) {
    char* end = nullptr;
    errno = 0;
    long long r = std::strtoll(v.c_str(), &end, 10);
    out = r;
    return !v.empty() && end && *end == '\0' && errno != ERANGE;
}
// The largest 64-bit value, 18446744073709551615, has 20 digits, hence the length limit. A
// 20-digit text above it, such as 99999999999999999999, passes the digit test and is caught by
// ERANGE.
bool parseUint64(const std::string& v, uint64_t& out) {
    // strtoull takes "-1" as the largest value: digits only.
    if (v.empty() || v.size() > 20 || !std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    errno = 0;
    unsigned long long r = std::strtoull(v.c_str(), nullptr, 10);
    out = r;
    return errno != ERANGE;
}

// Whole numbers >= 0 separated by `sep`, exactly as many as `out` holds.
bool parseNumbers(const std::string& v, char sep, std::initializer_list<int*> out) {
    size_t at = 0;
    size_t n = 0;
    for (int* o : out) {
        if (n++ > 0) {
            if (at >= v.size() || v[at] != sep) return false;
            ++at;
        }
        size_t start = at;
        // Digits are taken only while the value is below 100000, so it can reach 999999 at most
        // and never overflow an int. A digit still waiting after that makes the next test refuse
        // the number.
        long value = 0;
        while (at < v.size() && v[at] >= '0' && v[at] <= '9' && value < 100000) value = value * 10 + (v[at++] - '0');
        if (at == start || (at < v.size() && v[at] >= '0' && v[at] <= '9')) return false;
        *o = static_cast<int>(value);
    }
    return at == v.size();
}

// Built by appending: the same text as one chain of + trips a false
// out-of-bounds warning in GCC 12's optimiser, which the release build treats
// as an error.
std::string wholeNumberError(const char* option, const std::string& max, const std::string& got) {
    std::string e = option;
    e.append(" needs a whole number from 0 to ").append(max).append(", got '").append(got).append("'");
    return e;
}

// Runs on the first read of the table rather than at static set-up; the flag keeps later reads
// from inserting the options twice.
void addBuiltInOptions() {
    static bool done = false;
    if (done) return;
    done = true;
    auto& o = options();
    // Inserted at the front, so the built-in options lead the help text however early other parts
    // registered theirs. They also win a name clash, since parseOptions takes the first match.
    o.insert(o.begin(), {
        {"--help", "", "show this text and exit", [](const std::string&, AppOptions& a, std::string*) { a.help = true; return true; }},
        {"--headless", "", "run without a window (frame time fixed at 1/60 s of simulated time)",
         [](const std::string&, AppOptions& a, std::string*) { a.headless = true; return true; }},
        {"--seconds", "S",
         "end the run after S seconds of real time (simulated headless: 1/60 s a frame), counted on while "
         "the game stands still (pause, end screens, pop-ups, adverts)",
         [](const std::string& v, AppOptions& a, std::string* e) {
             // Negative values are refused because AppOptions uses a negative limit to mean none.
             // Zero is accepted and ends the run before its first frame.
             if (!parseDouble(v, a.seconds) || a.seconds < 0) { *e = "--seconds needs a finite number of seconds >= 0, got '" + v + "'"; return false; }
             return true;
         }},
        {"--frames", "N", "end the run after N frames",
         [](const std::string& v, AppOptions& a, std::string* e) {
             if (!parseInt64(v, a.frames) || a.frames < 0) {
                 *e = wholeNumberError("--frames", std::to_string(INT64_MAX), v);
                 return false;
             }
             return true;
         }},
        {"--seed", "N", "seed of every random draw (a seed reproduces a run)",
         [](const std::string& v, AppOptions& a, std::string* e) {
             uint64_t s;
             if (!parseUint64(v, s)) {
                 *e = wholeNumberError("--seed", std::to_string(UINT64_MAX), v);
                 return false;
             }
             a.seed = s;
             // Recorded separately because 0 is a valid seed: without the flag, `--seed 0` would
             // look the same as no seed and appMain would take one from the clock.
             a.seedGiven = true;
             return true;
         }},
        {"--data-dir", "DIR", "where the store and the logs live (default: the user's data folder)",
         [](const std::string& v, AppOptions& a, std::string* e) {
             if (v.empty()) { *e = "--data-dir needs a folder"; return false; }
             a.dataDir = v;
             return true;
         }},
        {"--verbose", "", "print debug lines to stderr", [](const std::string&, AppOptions& a, std::string*) { a.verbose = true; return true; }},
        {"--scene", "NAME", "start in the named scene (development)",
         [](const std::string& v, AppOptions& a, std::string* e) {
             if (v.empty()) { *e = "--scene needs a scene name"; return false; }
             a.scene = v;
             return true;
         }},
        {"--assets", "DIR", "the assets folder (default: the one of the source tree)",
         [](const std::string& v, AppOptions& a, std::string* e) {
             if (v.empty()) { *e = "--assets needs a folder"; return false; }
             a.assetsDir = v;
             return true;
         }},
        {"--size", "WxH", "the window's or the picture's size in pixels, as a phone's screen (2400x1080)",
         [](const std::string& v, AppOptions& a, std::string* e) {
             // Parsed into locals so that a half-read size such as "2400x" leaves the options
             // untouched.
             int w = 0, h = 0;
             if (!parseNumbers(v, 'x', {&w, &h}) || w < 16 || h < 16 || w > 8192 || h > 8192) {
                 *e = "--size needs WIDTHxHEIGHT in pixels, each 16..8192 (like 2400x1080), got '" + v + "'";
                 return false;
             }
             a.width = w;
             a.height = h;
             return true;
         }},
        {"--safe-area", "L,T,R,B",
         "pixels a notch or the rounded corners hide at the left, top, right and bottom edges (controls stay clear)",
         [](const std::string& v, AppOptions& a, std::string* e) {
             SafeInsets s;
             if (!parseNumbers(v, ',', {&s.left, &s.top, &s.right, &s.bottom}) || s.left < 0 || s.top < 0 ||
                 s.right < 0 || s.bottom < 0) {
                 *e = "--safe-area needs four pixel counts >= 0, LEFT,TOP,RIGHT,BOTTOM (like 120,0,120,0), got '" + v +
                      "'";
                 return false;
             }
             a.safeInsets = s;
             return true;
         }},
    });
}
}  // namespace

void OptionRegistry::add(OptionDef def) { options().push_back(std::move(def)); }
const std::vector<OptionDef>& OptionRegistry::all() {
    addBuiltInOptions();
    return options();
}

// Each option overwrites what an earlier one set, so the last of a repeated option wins. `error`
// must not be null, since the failure paths write through it. `defs` and `def` point into the
// shared table, so an option's apply function must not register further options.
bool parseOptions(int argc, char** argv, AppOptions& opts, std::string* error) {
    const auto& defs = OptionRegistry::all();
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        size_t eq = arg.find('=');
        // Splits at the first '=' only, so `--data-dir=a=b` gives the value "a=b". An argument
        // without the leading dashes is left whole and must match an option's name as it stands.
        if (arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        const OptionDef* def = nullptr;
        for (auto& s : defs)
            if (s.name == arg) { def = &s; break; }
        if (!def) {
            *error = "unknown option '" + arg + "'";
            return false;
        }
        // An inline value counts even when empty: `--scene=` reaches the option's own check
        // instead of swallowing the next argument.
        if (!def->valueName.empty() && !inlineValue) {
            if (i + 1 >= argc) {
                *error = def->name + " needs a value (" + def->valueName + ")";
                return false;
            }
            // Advancing `i` keeps the loop from reading the value as an option. The next argument
            // is taken whatever it looks like, even with leading dashes.
            value = argv[++i];
        } else if (def->valueName.empty() && inlineValue) {
            *error = def->name + " takes no value";
            return false;
        }
        if (!def->apply(value, opts, error)) return false;
    }
    // The safe part must be left with some screen (checked against 1280 x 720 without --size).
    const SafeInsets& s = opts.safeInsets;
    // Done after the loop because `--size` may follow `--safe-area`. On a width of 1280, insets of
    // 640 and 640 are refused, while 640 and 639 leave one pixel and pass.
    const int w = opts.width > 0 ? opts.width : 1280, h = opts.height > 0 ? opts.height : 720;
    if (s.left + s.right >= w || s.top + s.bottom >= h) {
        *error = "--safe-area " + std::to_string(s.left) + "," + std::to_string(s.top) + "," + std::to_string(s.right) +
                 "," + std::to_string(s.bottom) + " leaves nothing of a " + std::to_string(w) + "x" +
                 std::to_string(h) + " screen";
        return false;
    }
    return true;
}

std::string usageText() {
    std::string s = "usage: " + Application::name() + " [options]\n\noptions:\n";
    for (auto& o : OptionRegistry::all()) {
        std::string left = "  " + o.name + (o.valueName.empty() ? "" : " " + o.valueName);
        // The help column starts at character 24. "  --seconds S" is 13 characters and gets 11
        // spaces; an entry of 24 or more gets two spaces and pushes its help to the right.
        if (left.size() < 24) left.resize(24, ' ');
        else left += "  ";
        s += left + o.help + "\n";
    }
    return s;
}

// Hooks run in the order they were registered.
void AppHooks::onStart(std::function<int(Engine&, const AppOptions&)> fn) { starts().push_back(std::move(fn)); }
void AppHooks::onFinish(std::function<void(Engine&, const AppOptions&)> fn) { finishes().push_back(std::move(fn)); }
namespace {
std::function<double()>& frameDeltaFn() {
    static std::function<double()> fn;
    return fn;
}
}  // namespace

void AppHooks::setFrameDelta(std::function<double()> fn) { frameDeltaFn() = std::move(fn); }
double AppHooks::frameDelta() { return frameDeltaFn() ? frameDeltaFn()() : 1.0 / 60.0; }

void AppHooks::setWindowHost(std::function<std::unique_ptr<Host>(const AppOptions&)> f) { windowHost() = std::move(f); }
namespace {
int g_exitStatus = 0;
}
void AppHooks::setExitStatus(int status) { g_exitStatus = status; }
int AppHooks::exitStatus() { return g_exitStatus; }
std::vector<std::function<int(Engine&, const AppOptions&)>>& AppHooks::starts() {
    static std::vector<std::function<int(Engine&, const AppOptions&)>> v;
    return v;
}
std::vector<std::function<void(Engine&, const AppOptions&)>>& AppHooks::finishes() {
    static std::vector<std::function<void(Engine&, const AppOptions&)>> v;
    return v;
}
std::function<std::unique_ptr<Host>(const AppOptions&)>& AppHooks::windowHost() {
    static std::function<std::unique_ptr<Host>(const AppOptions&)> f;
    return f;
}

// A limit of N frames lets exactly N run, as hosts ask before each frame. The 1e-9 absorbs
// rounding: sixty steps of 1/60 may add up to slightly under 1, and `--seconds 1` would then run a
// 61st frame.
bool runLimitReached(const AppOptions& opts) {
    if (opts.frames >= 0 && Time::frameCount() >= opts.frames) return true;
    // Real time, not game time: game time stands still on the end screens, the
    // pop-ups and behind an advert, and a run limit must end the run there too.
    if (opts.seconds >= 0 && Time::realtimeSinceStartup() >= opts.seconds - 1e-9) return true;
    return false;
}

// When the program started (appMain), for the start-up figure below.
std::chrono::steady_clock::time_point g_programStart;

int HeadlessHost::run(Engine& engine, const AppOptions& opts) {
    while (!engine.quitRequested() && !runLimitReached(opts)) {
        engine.frame(AppHooks::frameDelta());
        if (opts.verbose && Time::frameCount() == 1) {
            // The start-up figure (read by the start-up benchmark). A wall-clock
            // time: straight to stderr, never into the log or the trace, which
            // must be the same from run to run.
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g_programStart).count();
            std::fprintf(stderr, "the first frame is done %.1f ms after the program started\n", ms);
        }
    }
    return 0;
}

// Returns 2 for a bad option or an unknown scene and 1 when set-up fails. Otherwise the status
// comes from a start hook, the host, setExitStatus or the final save, in that order of precedence.
int appMain(int argc, char** argv) {
    g_programStart = std::chrono::steady_clock::now();
    AppOptions opts;
    std::string err;
    if (!parseOptions(argc, argv, opts, &err)) {
        // The fault and where to look, not the whole option list over it.
        std::fprintf(stderr, "%s: %s\n%s --help lists the options\n", Application::name().c_str(), err.c_str(),
                     Application::name().c_str());
        return 2;
    }
    // Handled before any folder or store is touched, but after the whole command line has parsed:
    // a bad option beside `--help` is still reported as an error.
    if (opts.help) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    Log::setVerbose(opts.verbose);
    // A write past the process's file size limit would end the program on
    // the spot; ignored, the write fails with EFBIG and the store keeps the
    // value to write it again.
    std::signal(SIGXFSZ, SIG_IGN);
    std::string dir = opts.dataDir.empty() ? defaultDataDir() : opts.dataDir;
    if (!prepareDataDir(dir, &err)) {
        std::fprintf(stderr, "%s: %s\n", Application::name().c_str(), err.c_str());
        return 1;
    }
    Log::openFile(dir + "/" + Application::name() + ".log");
    if (!Store::instance().open(dir + "/progress.db", &err)) {
        std::fprintf(stderr, "%s: %s\n", Application::name().c_str(), err.c_str());
        return 1;
    }
    // The player's settings, before anything starts: the run's own options
    // (the start hooks below) then win for this run.
    PlayerSettings::open(dir + "/" + PlayerSettings::kFileName);
    uint64_t seed = opts.seedGiven
                        ? opts.seed
                        : static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    Random::seed(seed);

    if (opts.width > 0) Screen::setSize(opts.width, opts.height);
    Screen::setSafeInsets(opts.safeInsets);
    Engine::Config cfg;
    // Without a registered window host the run is headless even if the option was not given, which
    // also keeps the factory call below from using an empty function.
    cfg.headless = opts.headless || !AppHooks::windowHost();
    if (!opts.assetsDir.empty()) cfg.assetsDir = opts.assetsDir;
    int status = 0;
    {
        // The inner scope destroys the engine before the store's last retry and close, so anything
        // its teardown writes to the store is still covered by them.
        Engine engine(cfg);
        Log::debug("seed " + std::to_string(seed) + ", data folder " + dir);
        // Comes before the start hooks so that what a hook sets for this run replaces the player's
        // saved setting.
        PlayerSettings::current().apply();
        for (auto& h : AppHooks::starts())
            if (int s = h(engine, opts)) return s;
        if (!engine.scenes().loadSceneList()) return 1;
        std::string first = opts.scene;
        if (first.empty()) {
            if (engine.scenes().sceneList().empty()) {
                std::fprintf(stderr, "%s: the scene list is empty\n", Application::name().c_str());
                return 1;
            }
            first = engine.scenes().sceneList().front().name;
        } else if (engine.scenes().sceneIndex(first) < 0) {
            // Name the scenes there are: a mistyped name is the usual cause.
            std::string names;
            for (const auto& entry : engine.scenes().sceneList()) names += (names.empty() ? "" : ", ") + entry.name;
            std::fprintf(stderr, "%s: no scene named '%s'; the scenes are: %s\n", Application::name().c_str(),
                         first.c_str(), names.empty() ? "(none)" : names.c_str());
            return 2;
        }
        if (!engine.scenes().openScene(first)) {
            std::fprintf(stderr, "%s: the scene '%s' could not be loaded (see the errors above)\n", Application::name().c_str(),
                         first.c_str());
            return 1;
        }
        std::unique_ptr<Host> host;
        if (!cfg.headless) host = AppHooks::windowHost()(opts);
        // Also covers a window factory that returns null: the run goes on with the headless loop.
        if (!host) host = std::make_unique<HeadlessHost>();
        status = host->run(engine, opts);
        for (auto& f : AppHooks::finishes()) f(engine, opts);
        // Read after the finish hooks, so a status one of them sets still counts. A non-zero
        // status from the host is kept.
        if (status == 0) status = AppHooks::exitStatus();
    }
    // What the store could not write during the run is tried once more; what
    // still cannot be written is lost with the process, and the exit status says so.
    if (Store& store = Store::instance(); !store.retrySaving()) {
        std::fprintf(stderr, "%s: progress could not be saved: %zu value(s) are not in '%s': %s\n",
                     Application::name().c_str(), store.unsavedCount(), store.path().c_str(),
                     store.saveFailure().c_str());
        // An earlier failure keeps its own status; the unsaved values are then reported on stderr
        // only.
        if (status == 0) status = kExitProgressNotSaved;
    }
    Store::instance().close();
    Log::closeFile();
    return status;
}

}  // namespace engine
