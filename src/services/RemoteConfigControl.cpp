/*
 * Fetches the remote switches and passes them on to the adverts. Once the dependency check
 * succeeds, start loads the stored values, offers them as defaults and begins a fetch. A
 * successful fetch is activated, copied into the fields, saved, and its more-games text handed to
 * AdManager. Both asynchronous replies hold a checked link, so they do nothing if the controller
 * has been destroyed.
 */
#include "services/RemoteConfigControl.h"

#include <cmath>
#include <ctime>
#include <limits>

#include "core/Progress.h"
#include "platform/Log.h"
#include "platform/sdk/Services.h"
#include "services/AdManager.h"

using namespace engine;

// These are the field names, not the remote keys: the field "forceAds" is filled from the key
// "force_ads".
VT_REGISTER(RemoteConfigControl, 0) {
    c.field("forceAds", &RemoteConfigControl::forceAds);
    c.field("showBanner", &RemoteConfigControl::showBanner);
    c.field("ads_startapp", &RemoteConfigControl::ads_startapp);
    c.field("time_load_startapp", &RemoteConfigControl::time_load_startapp);
    c.field("show_moregame", &RemoteConfigControl::show_moregame);
}

namespace {
// "2026-12-23 19:40:05 UTC" for a time in milliseconds since 1970.
std::string utcText(int64_t ms) {
    // Whole seconds only: 1999 ms becomes 1 s and prints as "1970-01-01 00:00:01 UTC".
    std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return buf;
}
}  // namespace

void RemoteConfigControl::awake() {
    // The newest controller takes over, unlike AdManager, where the first one stays.
    instance = this;
    // The banner shows when the remote switch says so.
    AdManager::showBannerSwitch = [] {
        // The reader captures nothing and looks the controller up on each call, so it stays valid
        // after the controller is destroyed and then falls back to the stored value.
        if (RemoteConfigControl* r = instance.get()) return r->showBanner;
        return progress::getInt(progress::kShowBanner);
    };
}

void RemoteConfigControl::onDestroy() {
    // A newer controller may already have replaced this one; its link must survive.
    if (instance.get() == this) instance = nullptr;
}

void RemoteConfigControl::start() {
    Ref<RemoteConfigControl> self = this;
    Services::remoteConfig().checkDependencies([self](int status) {
        RemoteConfigControl* me = self.get();
        if (!me) return;
        me->dependencyStatus_ = status;
        if (status != RemoteConfig::kDependenciesAvailable) {
            Log::error("Could not resolve all remote configuration dependencies: " + std::to_string(status));
            return;
        }
        // Loading comes before setDefaults so that the defaults offered are the last saved values:
        // with a stored showBanner of 1, the default is 1 and not the built-in 0.
        me->LoadData();
        Services::remoteConfig().setDefaults({{"force_ads", me->forceAds},
                                              {"showBanner", me->showBanner},
                                              {"ads_startapp", me->ads_startapp},
                                              {"time_load_startapp", me->time_load_startapp},
                                              {"show_moregame", me->show_moregame}});
        Log::debug("RemoteConfig configured and ready!");
        me->FetchDataAsync();
    });
}

void RemoteConfigControl::LoadData() {
    // The second argument applies when the store has no value; these fallbacks repeat the initial
    // values in the class and should change together with them.
    forceAds = progress::getInt(progress::kRemoteForceAds, 1);
    showBanner = progress::getInt(progress::kShowBanner, 0);
    ads_startapp = progress::getInt(progress::kAdsStartApp, 0);
    time_load_startapp = progress::getInt(progress::kTimeLoadStartApp, 0);
    show_moregame = progress::getInt(progress::kShowMoreGame, 0);
}

void RemoteConfigControl::SaveData() {
    // The five switches of one fetch are kept together.
    Store::Batch together;
    progress::setInt(progress::kRemoteForceAds, forceAds);
    progress::setInt(progress::kShowBanner, showBanner);
    progress::setInt(progress::kAdsStartApp, ads_startapp);
    progress::setInt(progress::kTimeLoadStartApp, time_load_startapp);
    progress::setInt(progress::kShowMoreGame, show_moregame);
}

void RemoteConfigControl::FetchDataAsync() {
    Log::debug("Fetching data...");
    Ref<RemoteConfigControl> self = this;
    // The fetch outlives the splash scene on the kept object; a controller
    // destroyed meanwhile is simply not told.
    Services::remoteConfig().fetch(0, [self](RemoteConfig::TaskState t) {
        if (RemoteConfigControl* me = self.get()) me->FetchComplete(t);
    });
}

// The task state is only logged. What happens next depends on lastFetchStatus: 0 applies the
// values, while any other status returns with the switches and the store unchanged.
void RemoteConfigControl::FetchComplete(RemoteConfig::TaskState task) {
    using T = RemoteConfig::TaskState;
    if (task == T::Canceled) Log::debug("Fetch canceled.");
    else if (task == T::Faulted) Log::debug("Fetch encountered an error.");
    else if (task == T::Completed) Log::debug("Fetch completed successfully!");
    RemoteConfig& rc = Services::remoteConfig();
    const RemoteConfig::FetchInfo info = rc.info();
    switch (info.lastFetchStatus) {
        case 2: Log::debug("Latest Fetch call still pending."); return;
        case 1:
            if (info.failureReason == 1) Log::debug("Fetch throttled until " + utcText(info.throttledEndTime));
            else if (info.failureReason == 2) Log::debug("Fetch failed for unknown reason");
            return;
        case 0:
            // Activation must precede the two calls below, because fetched values are not served
            // to readers until they are activated.
            rc.activate();
            Log::debug("Remote data loaded and ready (last fetch time " + utcText(info.fetchTime) + ").");
            RefrectProperties();
            ReflectMoreGames();
            return;
        default: return;
    }
}

void RemoteConfigControl::RefrectProperties() {
    RemoteConfig& rc = Services::remoteConfig();
    // Reads one key as a double and narrows it with toSwitch, warning only when the value did not
    // fit. A dropped fraction, such as 1.5 read as 1, passes without a warning.
    auto whole = [&](const char* key) {
        const double v = rc.getValue(key);
        bool clamped = false;
        const int s = toSwitch(v, &clamped);
        if (clamped)
            Log::warning(std::string("remote configuration: '") + key + "' is " + std::to_string(v) +
                         ", not a 32-bit whole number; it reads as " + std::to_string(s));
        return s;
    };
    forceAds = whole("force_ads");
    showBanner = whole("showBanner");
    ads_startapp = whole("ads_startapp");
    time_load_startapp = whole("time_load_startapp");
    show_moregame = whole("show_moregame");
    // Saved after all five fields are set, so the next LoadData starts from this fetch.
    SaveData();
}

// Examples: 2.9 gives 2 and -2.9 gives -2, neither marked as clamped; 3000000000 gives 2147483647
// and NaN gives 0, both marked.
int RemoteConfigControl::toSwitch(double value, bool* clamped) {
    // Casting a double the int cannot hold is undefined: keep it inside first.
    constexpr double kLowest = std::numeric_limits<int>::min(), kHighest = std::numeric_limits<int>::max();
    // Truncating before the range test lets 2147483647.5 count as inside, since its whole part
    // still fits.
    const double whole = std::trunc(value);
    const bool inside = whole >= kLowest && whole <= kHighest;  // false for NaN too
    if (clamped) *clamped = !inside;
    if (inside) return static_cast<int>(whole);
    // NaN needs its own answer: it fails every comparison and would otherwise fall through to the
    // lowest int.
    if (std::isnan(value)) return 0;
    return value > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
}

void RemoteConfigControl::ReflectMoreGames() {
    // Without the text the list stays as the ad manager made it (empty).
    std::string text = Services::remoteConfig().getText(kMoreGamesKey);
    if (text.empty()) return;
    // With no ad manager alive the text is dropped, not kept for later.
    if (AdManager* ads = AdManager::Instance) ads->InitMoregame(text);
}
