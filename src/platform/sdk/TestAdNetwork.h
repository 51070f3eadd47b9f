// The local ad network: test adverts that really load, show and close.
//
// - An interstitial loads about 1 s (real time) after a load request.
// - Rewarded videos become available shortly (0.5 s) after init, and again
//   0.5 s after one has been shown.
// - Showing an advert puts a full-screen "Test advert" in front of the game:
//   the application is paused while it is up (Engine::setApplicationPaused),
//   so the game does not advance and behaviours get their pause callbacks.
//   Headless, it closes itself after 2 s of real time.
//   In a window it is a screen of its own (the object "TestAdvert": a canvas
//   above every other, so it is drawn over the game and takes every touch):
//   "Test advert", a countdown of the seconds left (5 s of real time), and a
//   close button "TestAdvert/Close" that only appears when the countdown is
//   over. The advert then stays until the player closes it. As with the
//   rewarded videos players know, there is no skipping: the reward comes
//   with watching to the end, so a rewarded video reports its reward when
//   it is closed after its countdown. close() before the end (the host
//   quitting, a test) counts as not watched: the advert closes, no reward.
// - Offline, every load fails and nothing is available; failures of loads and
//   shows can be injected (see Services options).
// Callbacks are queued and delivered from tick(), on the main loop.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Handle.h"
#include "platform/sdk/AdNetwork.h"

namespace engine {

class Engine;

class TestAdNetwork : public AdNetwork {
public:
    static constexpr double kLoadSeconds = 1.0;
    static constexpr double kRewardedReadySeconds = 0.5;
    static constexpr double kAdvertSeconds = 2.0;        // headless: closes itself
    static constexpr double kWindowAdvertSeconds = 5.0;  // window: countdown before the close button

    struct Failures {
        bool offline = false;
        int failLoads = 0;  // the next N interstitial loads fail
        int failShows = 0;  // the next N shows (either kind) fail
    };

    TestAdNetwork() = default;
    explicit TestAdNetwork(Failures f) : failures_(f) {}

    void init(const std::string& appKey, const std::vector<AdUnit>& units) override;
    void setNetworkTracking(bool on) override;
    void validateIntegration() override;
    void setCallbacks(AdNetworkCallbacks callbacks) override { cb_ = std::move(callbacks); }
    void loadInterstitial() override;
    bool isInterstitialReady() const override { return interstitialReady_; }
    void showInterstitial(const std::string& placement) override;
    bool isRewardedAvailable() const override { return rewardedAvailable_; }
    void showRewarded(const std::string& placement) override;
    void loadBanner(BannerPosition position) override;
    void displayBanner() override;
    void hideBanner() override;
    void onApplicationPause(bool paused) override;
    void tick() override;
    void render() override;

    // The advert in front of the game, if any ("Test advert" and its countdown).
    bool advertShowing() const { return showing_ != Showing::None; }
    std::string advertText() const { return advertShowing() ? "Test advert" : ""; }
    // Real seconds until the advert is watched to its end (0 when over or none).
    double advertSecondsLeft() const;
    // The countdown as shown: whole seconds left, rounded up ("" when none or over).
    std::string advertCountdownText() const;
    // Whether the advert has been on long enough to count as watched.
    bool advertWatched() const { return advertShowing() && watchedAt_ > 0 && now() >= watchedAt_; }
    // Closes the advert at the next tick; before its end it counts as not watched.
    void close();

    // The advert screen with its close button, as in a window. Unset: a window
    // when the engine is not headless. Tests force it to drive that screen.
    void forceWindowMode(std::optional<bool> on) { windowOverride_ = on; }
    bool windowMode() const;

    Failures& failures() { return failures_; }
    const std::string& appKey() const { return appKey_; }
    bool initialised() const { return initialised_; }
    bool bannerLoaded() const { return bannerLoaded_; }
    bool bannerVisible() const { return bannerVisible_; }
    bool lastPauseState() const { return lastPause_; }

private:
    enum class Showing { None, Interstitial, Rewarded };
    struct Pending {
        double at;
        std::function<void()> fn;
    };
    void later(double delay, std::function<void()> fn);
    void open(Showing kind, const std::string& placement);
    void finishAdvert();
    void buildScreen();
    void updateScreen();
    void removeScreen();
    static double now();

    Failures failures_;
    AdNetworkCallbacks cb_;
    std::deque<Pending> pending_;
    std::string appKey_;
    bool initialised_ = false;
    bool interstitialReady_ = false;
    bool interstitialLoading_ = false;
    bool rewardedAvailable_ = false;
    bool bannerLoaded_ = false, bannerVisible_ = false;
    bool lastPause_ = false;
    Showing showing_ = Showing::None;
    std::string showingPlacement_;
    double closesAt_ = 0;   // when the advert closes (0: not open yet, or waits for its button)
    double watchedAt_ = 0;  // when it counts as watched to its end
    bool watched_ = false;  // settled when it closes
    std::optional<bool> windowOverride_;
    // The window's advert screen, with the engine it lives in (the network
    // may outlive an engine); the close button's listener holds `alive_` weakly.
    Handle screen_;
    const Engine* screenEngine_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace engine
