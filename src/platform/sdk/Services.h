// The outside services the game reaches (ad network, analytics, the Android
// bridge, the screen fader), found through one locator. A getter never
// returns null: until something is installed it hands out a do-nothing
// implementation. The program installs the local implementations at start
// (installLocal); tests install what they need and reset() afterwards.
//
// Settings of the services come from options (see Services.cpp) and the
// environment:
//   --ad-app-key KEY / VT_AD_APP_KEY   the ad network's application key
//                                      (default: the game's, setDefaultKeys)
//   --ads-offline                      every advert load fails, none is available
//   --ads-fail-loads N, --ads-fail-shows N   inject failures
//   --remote-config FILE|URL           the remote configuration's server values: a
//                                      file or an http(s) address (default
//                                      assets/remote_config.json)
//   --remote-offline, --remote-throttled, --remote-dependencies N
//                                      make its fetch or its dependency check fail
//   --crash-api-key KEY / VT_CRASH_API_KEY   the crash reporter's API key
//                                      (default: the game's)
//   --offline                          the device reports no internet
// Links open through the desktop's opener in a window; headless runs only
// check and trace them (LinkHandler).
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sdk/AdNetwork.h"
#include "platform/sdk/Analytics.h"
#include "platform/sdk/AndroidBridge.h"
#include "platform/sdk/CrashReporter.h"
#include "platform/sdk/LinkHandler.h"
#include "platform/sdk/LocalRemoteConfig.h"
#include "platform/sdk/RemoteConfig.h"
#include "platform/sdk/ScreenFader.h"
#include "platform/sdk/TestAdNetwork.h"
#include "platform/sdk/WebClient.h"

namespace engine {

// The keys of the outside services. Keys are secrets: what is written out
// (log, trace, errors) says whether one is set and valid, never the key.
struct ServiceKeys {
    std::string adAppKey;
    std::string crashApiKey;
};

struct ServiceSettings {
    // The keys given by an option or the environment; empty: the game's
    // default (Services::adAppKey(), Services::crashApiKey()).
    std::string crashApiKey;
    // True when `key` is 20 upper-case letters and digits.
    static bool validCrashApiKey(const std::string& key);
    std::string adAppKey;
    TestAdNetwork::Failures adFailures;
    LocalRemoteConfig::Settings remote;
    bool remoteFileGiven = false;
    LinkHandler::Settings links;
    // Downloads of pictures (the more-games icons): a few seconds, a few megabytes.
    WebOptions pictures = [] {
        WebOptions o;
        o.timeoutSeconds = 15;
        o.connectTimeoutSeconds = 5;
        o.maxBytes = 4u << 20;
        o.decodeImage = true;
        return o;
    }();
    // True when `key` is 8 lower-case hexadecimal digits.
    static bool validAdAppKey(const std::string& key);
};

class Services {
public:
    static AdNetwork& ads() { return ads_ ? *ads_ : nullAds_; }
    static Analytics& analytics() { return analytics_ ? *analytics_ : nullAnalytics_; }
    static AndroidBridge& android() { return android_ ? *android_ : nullAndroid_; }
    static ScreenFader& fader() { return fader_ ? *fader_ : nullFader_; }
    static RemoteConfig& remoteConfig() { return remote_ ? *remote_ : nullRemote_; }
    static CrashReporter& crashReporter() { return crash_ ? *crash_ : nullCrash_; }

    static void setAds(std::shared_ptr<AdNetwork> s) { ads_ = std::move(s); }
    static void setAnalytics(std::shared_ptr<Analytics> s) { analytics_ = std::move(s); }
    static void setAndroid(std::shared_ptr<AndroidBridge> s) { android_ = std::move(s); }
    static void setFader(std::shared_ptr<ScreenFader> s) { fader_ = std::move(s); }
    static void setRemoteConfig(std::shared_ptr<RemoteConfig> s) { remote_ = std::move(s); }
    static void setCrashReporter(std::shared_ptr<CrashReporter> s) { crash_ = std::move(s); }

    static ServiceSettings& settings() { return settings_; }
    // The keys the game is built with, the defaults of the key settings
    // (given as the game is linked in; reset() keeps them).
    static void setDefaultKeys(ServiceKeys keys) { defaultKeys() = std::move(keys); }
    // The keys in effect: the setting where one is given, else the default.
    static const std::string& adAppKey() {
        return settings_.adAppKey.empty() ? defaultKeys().adAppKey : settings_.adAppKey;
    }
    static const std::string& crashApiKey() {
        return settings_.crashApiKey.empty() ? defaultKeys().crashApiKey : settings_.crashApiKey;
    }
    // The working local implementations: test-ad network, analytics file
    // "analytics.jsonl" in `dataDir`, the host Android bridge (toasts on the
    // engine's toast; the notification schedule kept in kNotificationsFile in
    // `dataDir`, due notifications shown by the desktop's notification
    // service when `desktop`, else only logged and traced), the local screen
    // fader, the local remote configuration.
    static constexpr const char* kNotificationsFile = "notifications.json";
    static void installLocal(const std::string& dataDir, bool desktop = false);
    // Back to the do-nothing services and default settings.
    static void reset();

    // Logs an analytics event on the installed service, with a trace record.
    static void logEvent(const std::string& name, const AnalyticsParams& params = {});

    // Advances the installed services (called on the main loop each frame).
    static void tick(float realDt);
    static void render() { ads().render(); }
    // A trace record of a service call or callback: {"type":"service",
    // "service":..., "op":..., fields...}.
    static void trace(const char* service, const char* op, nlohmann::json fields = nlohmann::json::object());

private:
    static ServiceKeys& defaultKeys() {
        static ServiceKeys keys;
        return keys;
    }
    static inline std::shared_ptr<AdNetwork> ads_;
    static inline std::shared_ptr<Analytics> analytics_;
    static inline std::shared_ptr<AndroidBridge> android_;
    static inline std::shared_ptr<ScreenFader> fader_;
    static inline std::shared_ptr<RemoteConfig> remote_;
    static inline NullRemoteConfig nullRemote_;
    static inline std::shared_ptr<CrashReporter> crash_;
    static inline NullCrashReporter nullCrash_;
    static inline NullAdNetwork nullAds_;
    static inline NullAnalytics nullAnalytics_;
    static inline NullAndroidBridge nullAndroid_;
    static inline NullScreenFader nullFader_;
    static inline ServiceSettings settings_;
};

}  // namespace engine
