#include "services/AdManager.h"

#include <nlohmann/json.hpp>

#include "core/Progress.h"
#include "platform/Log.h"
#include "platform/sdk/Services.h"

using namespace engine;

VT_REGISTER(AdManager, -20) {
    c.field("failTime", &AdManager::failTime);
    c.method("ShowAdUnit", &AdManager::ShowAdUnit);
    c.method("ShowBanner", &AdManager::ShowBanner);
    c.method("HidenBanner", &AdManager::HidenBanner);
    c.method("ShowMessage", &AdManager::ShowMessage);
    c.method("InitMoregame", &AdManager::InitMoregame);
    c.method("InitInter", &AdManager::InitInter);
}

namespace {
AnalyticsParams placementParam(const std::string& placement) { return {{placement, 0}}; }
}  // namespace

AdManager::AdManager() : adsID(Services::settings().adAppKey) {}

void AdManager::resetRun() {
    Instance = nullptr;
    rewarded = nullptr;
    forceAdsPosition.clear();
    rewardAdsPosition.clear();
    showBannerSwitch = nullptr;
}

void AdManager::awake() {
    if (!Instance) {
        Instance = this;
    } else if (Instance != this) {
        duplicate_ = true;
        Log::debug("AdManager: another instance exists; destroying '" + gameObject().name() + "'");
        destroy(&gameObject());
        return;
    }
    Engine::current().dontDestroyOnLoad(&gameObject());
}

void AdManager::onDestroy() {
    if (Instance != this) return;
    Instance = nullptr;
    Services::ads().setCallbacks({});  // nothing may call into a destroyed manager
}

void AdManager::start() {
    if (duplicate_) return;
    AdNetwork& net = Services::ads();
    net.init(adsID, {AdUnit::RewardedVideo, AdUnit::Interstitial, AdUnit::Banner});
    net.setNetworkTracking(true);
    net.validateIntegration();
    invoke("InitInter", 5.0f);
    _LoadMoregame = LoadMoregame{};
    registerCallbacks();
    net.loadBanner(BannerPosition::Bottom);
}

void AdManager::registerCallbacks() {
    // The network keeps these for the whole run; they go through a checked
    // link so a callback never reaches a manager that has gone.
    Ref<AdManager> self = this;
    AdNetworkCallbacks cb;
    cb.rewardedGranted = [self](const std::string&) {
        AdManager* m = self.get();
        if (!m) return;
        if (rewarded) m->startCoroutine(m->GetReward());
        Services::logEvent("RewardAdsSucess_", placementParam(rewardAdsPosition));
    };
    cb.rewardedShowFailed = [](const std::string&) {
        Services::logEvent("RewardAdsFail_", placementParam(rewardAdsPosition));
    };
    cb.interstitialReady = [] { Log::debug("Force_ads ready"); };
    cb.interstitialLoadFailed = [self](const std::string&) {
        AdManager* m = self.get();
        if (!m) return;
        ++m->failTime;
        if (m->failTime <= 2) Services::ads().loadInterstitial();
    };
    cb.interstitialShown = [] {
        Log::debug("Force_ads Succeeded");
        Services::logEvent("InterAdsSucceeded_");
    };
    cb.interstitialShowFailed = [](const std::string&) { Log::debug("Force_ads Fail"); };
    cb.interstitialClosed = [] {
        Services::ads().loadInterstitial();
        Services::logEvent("InterAdsSucess_", placementParam(forceAdsPosition));
        Services::logEvent("InterAdsSucess2_" + forceAdsPosition);
    };
    Services::ads().setCallbacks(std::move(cb));
}

void AdManager::InitInter() { Services::ads().loadInterstitial(); }

void AdManager::ShowAdUnit(const std::string& position) {
    Log::debug("show ads1: 0");
    Services::trace("admanager", "ShowAdUnit", {{"placement", position}});
    if (Services::ads().isInterstitialReady()) {
        Services::ads().showInterstitial(position);
        forceAdsPosition = position;
    }
}

void AdManager::ShowRewardVideo(std::function<void()> actionDone, const std::string& position) {
    Services::trace("admanager", "ShowRewardVideo", {{"placement", position}});
    if (IsReady()) {
        rewarded = std::move(actionDone);
        rewardAdsPosition = position;
        Services::ads().showRewarded(position);
    } else {
        ShowMessage("No Internet Connection");
        Services::logEvent("RewardAdsNotReady", placementParam(position));
    }
}

bool AdManager::IsReady() const { return Services::ads().isRewardedAvailable(); }
bool AdManager::IsReadySkip() const { return Services::ads().isInterstitialReady(); }

void AdManager::ShowBanner() {
    int on = showBannerSwitch ? showBannerSwitch() : progress::getInt(progress::kShowBanner);
    Services::trace("admanager", "ShowBanner", {{"switch", on}});
    if (on > 0) Services::ads().displayBanner();
}

void AdManager::HidenBanner() {
    Services::trace("admanager", "HidenBanner");
    Services::ads().hideBanner();
}

void AdManager::ShowMessage(const std::string& msg) {
    AndroidBridge& a = Services::android();
    JavaValue activity = a.getStatic(AndroidBridge::playerClass(), "currentActivity");
    JavaValue length = a.getStatic("android.widget.Toast", "LENGTH_SHORT");
    JavaValue toast = a.callStatic("android.widget.Toast", "makeText", {activity, msg, length});
    a.call(toast, "show", {});
}

void AdManager::InitMoregame(const std::string& datamorapp) {
    nlohmann::json j = nlohmann::json::parse(datamorapp, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("apps") || !j["apps"].is_array()) {
        Log::error("AdManager.InitMoregame: expected {\"apps\": [{\"Pkn\": text, \"Icon\": text}, ...]}, found '" +
                   datamorapp.substr(0, 200) + "'; the list is kept");
        return;
    }
    LoadMoregame list;
    for (size_t i = 0; i < j["apps"].size(); ++i) {
        const auto& a = j["apps"][i];
        Moregame m;
        if (a.is_object()) {
            if (a.contains("Pkn") && a["Pkn"].is_string()) m.Pkn = a["Pkn"].get<std::string>();
            if (a.contains("Icon") && a["Icon"].is_string()) m.Icon = a["Icon"].get<std::string>();
        } else {
            Log::warning("AdManager.InitMoregame: entry " + std::to_string(i) + " of \"apps\" is not an object");
        }
        list.apps.push_back(std::move(m));
    }
    _LoadMoregame = std::move(list);
}

void AdManager::onApplicationPause(bool paused) {
    if (duplicate_) return;
    Services::ads().onApplicationPause(paused);
}

Task AdManager::GetReward() {
    co_await WaitForSecondsRealtime(0.3);
    if (rewarded) rewarded();
}
