/*
 * Sets up the local versions of the platform services for a run and drives them each frame. While
 * the program's statics are initialised, the `registered` lambda adds the command-line options and
 * a start hook. The options write into Services::settings(); the hook then fills in the remote
 * server and environment keys, calls installLocal() and sets the URL handler. From there
 * ServicesSystem passes real time to Services::tick(). Settings have to be complete before
 * installLocal(), which hands them to the services it builds.
 */
#include "platform/sdk/Services.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/App.h"
#include "platform/Application.h"
#include "platform/DataDir.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/sdk/DesktopNotifier.h"
#include "platform/sdk/HostAndroidBridge.h"
#include "platform/sdk/WebClient.h"

namespace engine {

// The length is tested first, then each character; upper-case hex digits are refused. The
// command-line option and the environment variable both go through this check.
bool ServiceSettings::validAdAppKey(const std::string& key) {
    if (key.size() != 8) return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// Unlike the ad key, this one takes the whole range A to Z, upper case only.
bool ServiceSettings::validCrashApiKey(const std::string& key) {
    if (key.size() != 20) return false;
    for (char c : key)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

// Builds each service from settings_ as it stands now. LocalRemoteConfig keeps its own copy of
// settings_.remote, so a later change to the settings does not reach it.
void Services::installLocal(const std::string& dataDir, bool desktop) {
    setAds(std::make_shared<TestAdNetwork>(settings_.adFailures));
    setAnalytics(std::make_shared<FileAnalytics>(dataDir + "/analytics.jsonl"));
    HostAndroidBridge::Settings android;
    android.file = dataDir + "/" + kNotificationsFile;
    if (desktop) {
        // The notifier is shared because the lambda is stored in a std::function, which has to be
        // copyable; the lambda's reference keeps it alive as long as the bridge holds `deliver`.
        // Without `desktop`, `deliver` stays empty.
        auto notifier = std::make_shared<DesktopNotifier>(DesktopNotifier::Settings{Application::title(), ""});
        android.deliver = [notifier](const HostAndroidBridge::Notification& n) { notifier->notify(n.title, n.text); };
    }
    setAndroid(std::make_shared<HostAndroidBridge>(std::move(android)));
    setFader(std::make_shared<LocalScreenFader>());
    setRemoteConfig(std::make_shared<LocalRemoteConfig>(settings_.remote));
    setCrashReporter(std::make_shared<LocalCrashReporter>());
}

// Drops the installed services and returns the settings to their defaults, so values given by
// options are lost as well. The URL handler set in Application is not touched here.
void Services::reset() {
    ads_.reset();
    analytics_.reset();
    android_.reset();
    fader_.reset();
    remote_.reset();
    // NullRemoteConfig queues callbacks until its next tick. Replacing the object discards them,
    // so a callback queued before the reset does not run after it.
    nullRemote_ = NullRemoteConfig{};
    crash_.reset();
    settings_ = ServiceSettings{};
}

void Services::logEvent(const std::string& name, const AnalyticsParams& params) {
    // The JSON copy is built only when a trace is being written; the analytics service gets the
    // event either way.
    if (Trace::enabled()) {
        nlohmann::json p = nlohmann::json::object();
        for (auto& [k, v] : params) p[k] = v;
        Trace::emit("analytics", {{"event", name}, {"params", p}});
    }
    analytics().logEvent(name, params);
}

// Callbacks of the remote configuration run from inside this call, on the main loop, and the
// Android bridge uses its tick to look for due notifications. `realDt` is in seconds of real time.
void Services::tick(float realDt) {
    ads().tick();
    fader().tick(realDt);
    remoteConfig().tick(realDt);
    android().tick(realDt);
}

void Services::trace(const char* service, const char* op, nlohmann::json fields) {
    if (!Trace::enabled()) return;
    // Indexing an array, text or number by name would throw, so anything but an object is replaced
    // by an empty one and its content is dropped.
    if (!fields.is_object()) fields = nlohmann::json::object();
    // Written after the caller's fields, so "service" and "op" replace entries of the same name.
    fields["service"] = service;
    fields["op"] = op;
    Trace::emit("service", std::move(fields));
}

namespace {

// Ticks the services once per frame, also while the application is paused
// (an advert in front of the game must still count down and close).
class ServicesSystem : public System {
public:
    void onFrameStart() override {
        double now = Time::realtimeSinceStartup();
        // The first frame has no predecessor and counts as 0 seconds. With frames at 12.5 and
        // 12.52, the steps are 0 and then 0.02; without the test the first would be 13.5. The
        // subtraction is done in double, so a long run does not lose precision before the cast.
        float dt = static_cast<float>(last_ < 0 ? 0 : now - last_);
        last_ = now;
        Services::tick(dt);
    }
    void onRender() override { Services::render(); }

private:
    // Negative until the first frame has been seen.
    double last_ = -1;
};
VT_SYSTEM(ServicesSystem, 5);

// Reads a decimal count from 0 to 1000000 into `out`. On failure `out` keeps its value and *err is
// set, so `err` must not be null.
bool parseCount(const std::string& v, int& out, std::string* err, const char* opt) {
    char* end = nullptr;
    long n = std::strtol(v.c_str(), &end, 10);
    // The empty text needs its own test, since strtol() leaves `end` at the terminator there as
    // well. "12x" fails because `end` stops at 'x', and a number too large for long comes back as
    // the largest long, which the upper limit refuses.
    if (v.empty() || *end || n < 0 || n > 1000000) {
        *err = std::string(opt) + ": expected a count (0 or more), found '" + v + "'";
        return false;
    }
    out = static_cast<int>(n);
    return true;
}

// A constant only so that its initialiser runs: the lambda registers everything and its result
// carries no information. The option handlers and the start hook are merely stored here and touch
// the settings when they are called later.
const bool registered = [] {
    OptionRegistry::add({"--ad-app-key", "KEY",
                         "the ad network's application key, 8 lower-case hex digits (default: the game's key; "
                         "also VT_AD_APP_KEY)",
                         [](const std::string& v, AppOptions&, std::string* err) {
                             // A key is a secret: an error says what is wrong, never the key.
                             if (!ServiceSettings::validAdAppKey(v)) {
                                 *err = "--ad-app-key: the key given is not valid (expected 8 lower-case hexadecimal digits)";
                                 return false;
                             }
                             Services::settings().adAppKey = v;
                             return true;
                         }});
    OptionRegistry::add({"--ads-offline", "", "the test-ad network is offline: every load fails",
                         [](const std::string&, AppOptions&, std::string*) {
                             // Read when installLocal() creates the test-ad network, so it has to
                             // be set by then.
                             Services::settings().adFailures.offline = true;
                             return true;
                         }});
    OptionRegistry::add({"--ads-fail-loads", "N", "the first N interstitial loads fail",
                         [](const std::string& v, AppOptions&, std::string* err) {
                             // The count goes straight into the setting, which keeps its earlier
                             // value when the text is refused.
                             return parseCount(v, Services::settings().adFailures.failLoads, err, "--ads-fail-loads");
                         }});
    OptionRegistry::add({"--ads-fail-shows", "N", "the first N advert shows fail",
                         [](const std::string& v, AppOptions&, std::string* err) {
                             return parseCount(v, Services::settings().adFailures.failShows, err, "--ads-fail-shows");
                         }});
    OptionRegistry::add({"--crash-api-key", "KEY",
                         "the crash reporter's API key, 20 upper-case letters and digits (default: the game's key; "
                         "also VT_CRASH_API_KEY)",
                         [](const std::string& v, AppOptions&, std::string* err) {
                             if (!ServiceSettings::validCrashApiKey(v)) {
                                 *err = "--crash-api-key: the key given is not valid (expected 20 upper-case letters and "
                                        "digits)";
                                 return false;
                             }
                             Services::settings().crashApiKey = v;
                             return true;
                         }});
    OptionRegistry::add({"--offline", "", "the device reports that the internet cannot be reached",
                         [](const std::string&, AppOptions&, std::string*) {
                             // Takes effect at once in Application rather than through the service
                             // settings, so Services::reset() does not undo it.
                             Application::setInternetReachability(Reachability::NotReachable);
                             return true;
                         }});
    OptionRegistry::add({"--remote-config", "FILE|URL",
                         "the remote configuration's server values, a JSON object of numbers: a file, or an "
                         "http or https address fetched at start",
                         [](const std::string& v, AppOptions&, std::string* err) {
                             if (v.empty()) {
                                 *err = "--remote-config needs a file or an http(s) address";
                                 return false;
                             }
                             if (LocalRemoteConfig::isWebAddress(v)) {
                                 // Only the address is judged here, and an empty answer means it
                                 // is accepted.
                                 if (std::string why = WebClient::refusal(v); !why.empty()) {
                                     *err = "--remote-config: '" + v + "': " + why;
                                     return false;
                                 }
                             } else if (v.find("://") != std::string::npos) {
                                 *err = "--remote-config: '" + v + "': only files and http or https addresses are read";
                                 return false;
                             } else {
                                 // A file named on the command line must be there: a typo
                                 // would otherwise run on the cached switches unnoticed.
                                 std::error_code ec;
                                 // The error_code form does not throw; a path that cannot be
                                 // examined is reported like a missing file.
                                 if (!std::filesystem::exists(v, ec)) {
                                     *err = "--remote-config: no file '" + v + "'";
                                     return false;
                                 }
                                 // A directory exists but is not a regular file. Opening a
                                 // temporary stream then shows whether the file can be read, and
                                 // closes it again right away.
                                 if (!std::filesystem::is_regular_file(v, ec) || !std::ifstream(v)) {
                                     *err = "--remote-config: '" + v + "' is not a file that can be read";
                                     return false;
                                 }
                             }
                             Services::settings().remote.server = v;
                             // Tells the start hook to leave `server` alone; otherwise it would
                             // put the assets file in its place.
                             Services::settings().remoteFileGiven = true;
                             return true;
                         }});
    OptionRegistry::add({"--remote-offline", "", "the remote configuration cannot be reached: every fetch fails",
                         [](const std::string&, AppOptions&, std::string*) {
                             Services::settings().remote.offline = true;
                             return true;
                         }});
    OptionRegistry::add({"--remote-throttled", "", "the remote configuration refuses fetches for an hour",
                         [](const std::string&, AppOptions&, std::string*) {
                             Services::settings().remote.throttled = true;
                             return true;
                         }});
    OptionRegistry::add({"--remote-dependencies", "N", "the status the remote configuration's dependency check reports (0 available)",
                         [](const std::string& v, AppOptions&, std::string* err) {
                             // 0 equals kDependenciesAvailable; any other count up to the limit is
                             // stored as the status to report.
                             return parseCount(v, Services::settings().remote.dependencyStatus, err, "--remote-dependencies");
                         }});
    // The order matters: the server and the keys are settled first, then installLocal() builds the
    // services from them, and the link handler comes last.
    AppHooks::onStart([](Engine& engine, const AppOptions& opts) {
        // Unlike a file named by the option, this default path is not checked for existence here.
        if (!Services::settings().remoteFileGiven)
            Services::settings().remote.server = engine.config().assetsDir + "/remote_config.json";
        // A variable that is set but empty counts as not set. A key of the wrong form is logged
        // and ignored here, whereas the command-line option reports it as an error.
        if (const char* k = std::getenv("VT_AD_APP_KEY"); k && *k) {
            // An option given on the command line wins over the environment.
            if (Services::settings().adAppKey.empty()) {
                // The key itself is a secret: the message does not repeat it.
                if (ServiceSettings::validAdAppKey(k)) Services::settings().adAppKey = k;
                else Log::error("VT_AD_APP_KEY: the key set is not valid (expected 8 lower-case hexadecimal digits); "
                                "using the default key");
            }
        }
        // Handled like the ad key: a valid option value stays, and a bad variable leaves
        // crashApiKey empty.
        if (const char* k = std::getenv("VT_CRASH_API_KEY"); k && *k) {
            if (Services::settings().crashApiKey.empty()) {
                // The key itself is a secret: the message does not repeat it.
                if (ServiceSettings::validCrashApiKey(k)) Services::settings().crashApiKey = k;
                else Log::error("VT_CRASH_API_KEY: the key set is not valid (expected 20 upper-case letters and "
                                "digits); using the default key");
            }
        }
        // A window run is a desktop session: notifications go to its notification service.
        Services::installLocal(opts.dataDir.empty() ? defaultDataDir() : opts.dataDir, !engine.config().headless);
        // A window opens links on the desktop; a headless run only traces them.
        LinkHandler::Settings links = Services::settings().links;
        // Changes only the local copy; the links entry in the service settings stays as it was.
        links.launch = !engine.config().headless;
        // LinkHandler cannot be copied, but a std::function needs a copyable target, so the lambda
        // holds it through a shared pointer. The handler, with its list of started openers, lives
        // as long as that lambda.
        auto handler = std::make_shared<LinkHandler>(links);
        Application::setUrlHandler([handler](const std::string& url) -> std::string {
            switch (handler->open(url)) {
                case LinkHandler::Result::Opened: return "opened";
                case LinkHandler::Result::Recorded: return "recorded";
                case LinkHandler::Result::Refused: return "refused";
                case LinkHandler::Result::Failed: return "failed";
            }
            // The cases above cover each value of Result; this return gives the lambda a result on
            // the path after the switch.
            return "failed";
        });
        return 0;
    });
    return true;
}();

}  // namespace

}  // namespace engine
