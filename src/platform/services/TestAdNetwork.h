// The local ad network: test adverts that really load, show and close.
//
// - An interstitial loads about 1 s (real time) after a load request.
// - Rewarded videos become available shortly (0.5 s) after init, and again
//   0.5 s after one has been shown.
// - Showing an advert puts a full-screen "Test advert" in front of the game:
//   the application is paused while it is up (Engine::setApplicationPaused),
//   so the game does not advance and behaviours get their pause callbacks. It
//   closes itself after 2 s of real time (the window host may close it
//   earlier through close()). A rewarded video watched to its end reports
//   its reward before it closes.
// - Offline, every load fails and nothing is available; failures of loads and
//   shows can be injected (see Services options).
// Callbacks are queued and delivered from tick(), on the main loop.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "platform/services/AdNetwork.h"

namespace engine {

class TestAdNetwork : public AdNetwork {
public:
    static constexpr double kLoadSeconds = 1.0;
    static constexpr double kRewardedReadySeconds = 0.5;
    static constexpr double kAdvertSeconds = 2.0;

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
    double advertSecondsLeft() const;
    void close();  // the advert's close button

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
    double closesAt_ = 0;
};

}  // namespace engine
