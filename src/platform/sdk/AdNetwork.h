// The ad network as the game sees it: interstitials, rewarded videos and a
// banner, behind one interface. On a phone this is an outside SDK; here the
// local implementation is TestAdNetwork. Every callback is delivered on the
// main loop (from the services' frame hook), never inside a call made to the
// network.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class AdUnit { RewardedVideo, Interstitial, Banner };
enum class BannerPosition { Bottom, Top };

// What the network reports back. Any member may be left empty.
struct AdNetworkCallbacks {
    std::function<void()> rewardedOpened, rewardedClosed, rewardedStarted, rewardedEnded;
    std::function<void(bool available)> rewardedAvailabilityChanged;
    std::function<void(const std::string& placement)> rewardedGranted;
    std::function<void(const std::string& error)> rewardedShowFailed;
    std::function<void()> interstitialReady;
    std::function<void(const std::string& error)> interstitialLoadFailed;
    std::function<void()> interstitialShown;
    std::function<void(const std::string& error)> interstitialShowFailed;
    std::function<void()> interstitialClicked, interstitialOpened, interstitialClosed;
};

class AdNetwork {
public:
    virtual ~AdNetwork() = default;
    virtual void init(const std::string& appKey, const std::vector<AdUnit>& units) = 0;
    virtual void setNetworkTracking(bool on) = 0;
    virtual void validateIntegration() = 0;
    virtual void setCallbacks(AdNetworkCallbacks callbacks) = 0;

    virtual void loadInterstitial() = 0;
    virtual bool isInterstitialReady() const = 0;
    virtual void showInterstitial(const std::string& placement) = 0;

    virtual bool isRewardedAvailable() const = 0;
    virtual void showRewarded(const std::string& placement) = 0;

    virtual void loadBanner(BannerPosition position) = 0;
    virtual void displayBanner() = 0;
    virtual void hideBanner() = 0;

    virtual void onApplicationPause(bool paused) = 0;
    // Main-loop hook: advances the network by real time and delivers callbacks.
    virtual void tick() {}
    // Render hook: draws whatever the network puts in front of the game.
    virtual void render() {}
};

// The do-nothing network: nothing loads, nothing is ever available.
class NullAdNetwork : public AdNetwork {
public:
    void init(const std::string&, const std::vector<AdUnit>&) override {}
    void setNetworkTracking(bool) override {}
    void validateIntegration() override {}
    void setCallbacks(AdNetworkCallbacks) override {}
    void loadInterstitial() override {}
    bool isInterstitialReady() const override { return false; }
    void showInterstitial(const std::string&) override {}
    bool isRewardedAvailable() const override { return false; }
    void showRewarded(const std::string&) override {}
    void loadBanner(BannerPosition) override {}
    void displayBanner() override {}
    void hideBanner() override {}
    void onApplicationPause(bool) override {}
};

}  // namespace engine
