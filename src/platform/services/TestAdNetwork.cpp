/*
 * Plays the part of an ad network with timers instead of real adverts. Load and show requests
 * change the state flags and put their outcome in pending_, a queue ordered by due time that
 * tick() works off, so the ad callbacks run from there and not inside the request. A show first
 * reserves showing_, then open() sets closesAt_ and pauses the engine, and tick() calls
 * finishAdvert() once that time is reached. A closesAt_ of 0 while showing_ is set means reserved
 * but not yet open.
 */
#include "platform/services/TestAdNetwork.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/services/Services.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/Toast.h"

namespace engine {

namespace {
const char* unitName(AdUnit u) {
    switch (u) {
        case AdUnit::RewardedVideo: return "rewardedVideo";
        case AdUnit::Interstitial: return "interstitial";
        case AdUnit::Banner: return "banner";
    }
    return "?";
}
// Runs a callback if it is set, with a trace record first.
template <class F, class... A>
void deliver(const char* name, const F& fn, A&&... args) {
    Services::trace("ads", name);
    if (fn) fn(std::forward<A>(args)...);
}
}  // namespace

// Real time, so that an advert's countdown goes on while it keeps the application paused.
double TestAdNetwork::now() { return Time::realtimeSinceStartup(); }

// Searches from the back for the place, which keeps the earliest item at the front, as tick()
// expects. With items due at 1.0 and 2.0, a new one due at 1.0 goes between them, after the one
// queued earlier.
void TestAdNetwork::later(double delay, std::function<void()> fn) {
    double at = now() + delay;
    auto it = pending_.end();
    while (it != pending_.begin() && std::prev(it)->at > at) --it;  // stable by due time
    pending_.insert(it, Pending{at, std::move(fn)});
}

void TestAdNetwork::init(const std::string& appKey, const std::vector<AdUnit>& units) {
    nlohmann::json u = nlohmann::json::array();
    for (AdUnit x : units) u.push_back(unitName(x));
    Services::trace("ads", "init", {{"appKey", appKey}, {"units", u}});
    appKey_ = appKey;
    initialised_ = true;
    if (failures_.offline) return;
    // Both conditions are tested when the timer runs, because failures() lets the offline flag
    // change in the meantime, and a second init() must not announce the same video twice.
    later(kRewardedReadySeconds, [this] {
        if (rewardedAvailable_ || failures_.offline) return;
        rewardedAvailable_ = true;
        deliver("rewardedAvailabilityChanged", cb_.rewardedAvailabilityChanged, true);
    });
}

void TestAdNetwork::setNetworkTracking(bool on) { Services::trace("ads", "setNetworkTracking", {{"on", on}}); }

void TestAdNetwork::validateIntegration() {
    Services::trace("ads", "validateIntegration");
    Log::debug(std::string("test ads: integration ") + (initialised_ ? "ok, key " + appKey_ : "not initialised"));
}

void TestAdNetwork::loadInterstitial() {
    Services::trace("ads", "loadInterstitial");
    // A request made while an advert is loading or ready is dropped without a callback of its own.
    if (interstitialReady_ || interstitialLoading_) return;
    interstitialLoading_ = true;
    // Success or failure is settled at the request, not a second later. An offline load does not
    // use up an injected failure: failLoads of 2 stays 2 until loads are made online.
    bool fail = failures_.offline || failures_.failLoads > 0;
    if (!failures_.offline && failures_.failLoads > 0) --failures_.failLoads;
    later(kLoadSeconds, [this, fail] {
        interstitialLoading_ = false;
        if (fail) {
            deliver("interstitialLoadFailed", cb_.interstitialLoadFailed,
                    std::string(failures_.offline ? "no internet connection" : "load failure (injected)"));
            return;
        }
        interstitialReady_ = true;
        deliver("interstitialReady", cb_.interstitialReady);
    });
}

void TestAdNetwork::showInterstitial(const std::string& placement) {
    Services::trace("ads", "showInterstitial", {{"placement", placement}});
    // An injected failure is used up only when an interstitial was ready. It leaves that advert
    // ready, so a later show can still succeed.
    bool fail = !interstitialReady_ || advertShowing() || failures_.failShows > 0;
    if (interstitialReady_ && failures_.failShows > 0) --failures_.failShows;
    if (fail) {
        later(0, [this] { deliver("interstitialShowFailed", cb_.interstitialShowFailed, std::string("not ready")); });
        return;
    }
    interstitialReady_ = false;
    showing_ = Showing::Interstitial;  // reserved now, opened on the main loop
    later(0, [this, placement] { open(Showing::Interstitial, placement); });
}

void TestAdNetwork::showRewarded(const std::string& placement) {
    Services::trace("ads", "showRewarded", {{"placement", placement}});
    bool fail = !rewardedAvailable_ || advertShowing() || failures_.failShows > 0;
    if (rewardedAvailable_ && failures_.failShows > 0) --failures_.failShows;
    if (fail) {
        later(0, [this] { deliver("rewardedShowFailed", cb_.rewardedShowFailed, std::string("not available")); });
        return;
    }
    // Both flags change at once, so another show in the same frame is turned down. The callback
    // about the lost availability waits for tick() and comes just before the advert opens.
    rewardedAvailable_ = false;
    showing_ = Showing::Rewarded;
    later(0, [this, placement] {
        deliver("rewardedAvailabilityChanged", cb_.rewardedAvailabilityChanged, false);
        open(Showing::Rewarded, placement);
    });
}

// The state is set and the application paused before the callbacks run, so they already see the
// advert as showing. Without an engine the advert still opens and closes; only the pause and the
// toast are left out.
void TestAdNetwork::open(Showing kind, const std::string& placement) {
    showing_ = kind;
    showingPlacement_ = placement;
    closesAt_ = now() + kAdvertSeconds;
    Services::trace("ads", "advertOpened", {{"text", "Test advert"}, {"placement", placement}});
    // The advert is a screen in front of the game: the application pauses.
    if (Engine::exists()) {
        Engine::current().setApplicationPaused(true);
        Toast::show("Test advert", static_cast<float>(kAdvertSeconds));
    }
    if (kind == Showing::Interstitial) {
        deliver("interstitialOpened", cb_.interstitialOpened);
        deliver("interstitialShown", cb_.interstitialShown);
    } else {
        deliver("rewardedOpened", cb_.rewardedOpened);
        deliver("rewardedStarted", cb_.rewardedStarted);
    }
}

// Clamped at 0 because the closing time may have passed before the next tick(), and because
// closesAt_ is still 0 while the advert is only reserved.
double TestAdNetwork::advertSecondsLeft() const { return advertShowing() ? std::max(0.0, closesAt_ - now()) : 0.0; }

// Only moves the closing time to now; tick() then ends the advert, so no callback runs from inside
// this call. It has no effect on an advert that is not open yet.
void TestAdNetwork::close() {
    if (showing_ == Showing::None || closesAt_ == 0) return;
    closesAt_ = now();
}

void TestAdNetwork::finishAdvert() {
    // Copied and then cleared before the callbacks, so that a callback may ask for the next advert
    // without being refused because this one still counts as showing.
    Showing kind = showing_;
    std::string placement = showingPlacement_;
    showing_ = Showing::None;
    closesAt_ = 0;
    Services::trace("ads", "advertClosed", {{"placement", placement}});
    if (Engine::exists()) Engine::current().setApplicationPaused(false);
    if (kind == Showing::Interstitial) {
        deliver("interstitialClosed", cb_.interstitialClosed);
    } else {
        deliver("rewardedEnded", cb_.rewardedEnded);
        deliver("rewardedGranted", cb_.rewardedGranted, placement);
        deliver("rewardedClosed", cb_.rewardedClosed);
        later(kRewardedReadySeconds, [this] {
            if (rewardedAvailable_ || failures_.offline) return;
            rewardedAvailable_ = true;
            deliver("rewardedAvailabilityChanged", cb_.rewardedAvailabilityChanged, true);
        });
    }
}

void TestAdNetwork::loadBanner(BannerPosition position) {
    Services::trace("ads", "loadBanner", {{"position", position == BannerPosition::Bottom ? "bottom" : "top"}});
    bannerLoaded_ = !failures_.offline;
}

void TestAdNetwork::displayBanner() {
    Services::trace("ads", "displayBanner");
    // Showing a banner that is not loaded leaves it hidden, and a later load does not bring it up
    // by itself.
    bannerVisible_ = bannerLoaded_;
}

void TestAdNetwork::hideBanner() {
    Services::trace("ads", "hideBanner");
    bannerVisible_ = false;
}

void TestAdNetwork::onApplicationPause(bool paused) {
    Services::trace("ads", "onApplicationPause", {{"paused", paused}});
    lastPause_ = paused;
}

void TestAdNetwork::render() {
    if (!advertShowing() || closesAt_ == 0) return;
    Overlay::drawFullScreen(Sprite{"test_advert"}, Color{0.05f, 0.05f, 0.1f, 1});
}

void TestAdNetwork::tick() {
    // Callbacks may queue more; only what is due now runs (a 0-delay item
    // queued here waits for the next frame).
    double t = now();
    size_t n = pending_.size();
    for (size_t i = 0; i < n && !pending_.empty() && pending_.front().at <= t; ++i) {
        // Taken out of the queue before it runs, because the callback may call later() and insert
        // into the same deque.
        auto fn = std::move(pending_.front().fn);
        pending_.pop_front();
        fn();
    }
    // Uses the time from the start of this tick. An advert opened at 10.0 ends in the first tick
    // that starts at 12.0 or later.
    if (showing_ != Showing::None && closesAt_ > 0 && t >= closesAt_) finishAdvert();
}

}  // namespace engine
