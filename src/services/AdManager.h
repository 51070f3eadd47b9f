// The one way into the ad network for the whole run: interstitials at the
// turns of play, rewarded videos whose action runs once the reward is
// granted, the bottom banner, short toasts, pause forwarding and the advert
// analytics events. Created in the splash scene; the first instance is kept
// across scene loads and later copies destroy their own object.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Engine.h"

class AdManager : public engine::Behaviour {
    VT_COMPONENT(AdManager)
public:
    struct Moregame {
        std::string Pkn;
        std::string Icon;
    };
    struct LoadMoregame {
        std::vector<Moregame> apps;
    };

    static inline AdManager* Instance = nullptr;
    static inline std::function<void()> rewarded;  // the action of the last rewarded video asked for
    static inline std::string forceAdsPosition;    // placement of the last interstitial shown
    static inline std::string rewardAdsPosition;   // placement of the last rewarded video shown
    // The remote switch that lets the banner show (the cached "showBanner"
    // value until the remote configuration installs its own reader).
    static inline std::function<int()> showBannerSwitch;

    LoadMoregame _LoadMoregame;
    std::string adsID;  // the ad network's application key, from the service settings
    int failTime = 0;

    AdManager();
    void awake() override;
    void start() override;
    void onDestroy() override;
    void onApplicationPause(bool paused) override;

    void ShowAdUnit(const std::string& position);
    void ShowRewardVideo(std::function<void()> actionDone, const std::string& position);
    bool IsReady() const;
    bool IsReadySkip() const;
    void ShowBanner();
    void HidenBanner();
    void ShowMessage(const std::string& msg);
    void InitMoregame(const std::string& datamorapp);
    // Reads the more-games record {"apps": [{"Pkn": text, "Icon": text}, ...]};
    // false with *why saying what is wrong with it.
    static bool parseMoregame(const std::string& text, LoadMoregame& out, std::string* why);

    // Called by name only (delayed call "InitInter"): loads an interstitial.
    void InitInter();

    // Clears the statics that live for the whole run (tests start runs anew).
    static void resetRun();

private:
    engine::Task GetReward();
    void registerCallbacks();
    bool duplicate_ = false;
};
