/*
 * Connects the game to the ad network and to Android toasts. The first manager to wake becomes
 * Instance; its start sets the network up, installs the callbacks and asks for the banner, and an
 * interstitial is requested five seconds later. The Show calls leave the placement and the reward
 * action in statics, and the network's callbacks read them when an advert is granted, fails or
 * closes. A duplicate must leave the network alone, so the flag set in awake is tested before any
 * later work.
 */
#include "services/AdManager.h"

#include <nlohmann/json.hpp>

#include "core/Progress.h"
#include "platform/JsonFile.h"
#include "platform/Log.h"
#include "platform/sdk/Services.h"

using namespace engine;

// The quoted names are what by-name calls look up: the delayed call in start asks for "InitInter",
// so a rename has to change both strings.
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
// The placement travels as the parameter's name, with 0 as a filler value: "shop" gives the single
// entry {"shop", 0}.
AnalyticsParams placementParam(const std::string& placement) { return {{placement, 0}}; }
}  // namespace

AdManager::AdManager() : adsID(Services::adAppKey()) {}

// Only the statics are reset. An existing manager object, its failTime and the callbacks held by
// the network are left as they are.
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
        // start and onApplicationPause test this flag, so neither reaches the network should the
        // engine still call them on the object being destroyed.
        duplicate_ = true;
        Log::debug("AdManager: another instance exists; destroying '" + gameObject().name() + "'");
        destroy(&gameObject());
        return;
    }
    Engine::current().dontDestroyOnLoad(&gameObject());
}

void AdManager::onDestroy() {
    // A duplicate leaves here too, with Instance pointing at the first manager; without this test
    // it would strip the survivor of its callbacks.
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
    // The callbacks are registered further down in this same call, so they are in place before the
    // delayed request can succeed or fail.
    invoke("InitInter", 5.0f);
    // The list begins empty; RemoteConfigControl fills it through InitMoregame after a successful
    // fetch.
    _LoadMoregame = LoadMoregame{};
    registerCallbacks();
    net.loadBanner(BannerPosition::Bottom);
}

void AdManager::registerCallbacks() {
    // The network keeps these for the whole run; they go through a checked
    // link so a callback never reaches a manager that has gone.
    Ref<AdManager> self = this;
    AdNetworkCallbacks cb;
    // The action runs in a coroutine owned by the manager, so nothing is granted or logged once
    // the manager is gone. With a live manager the event is logged even when no action is stored.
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
    // Retries are limited by the count: failures one and two each ask for another load, while the
    // third makes failTime 3 and asks for none.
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
    // A closed interstitial is used up, so the next one is requested at once for a later
    // ShowAdUnit. The placement is reported twice, once as a parameter and once inside the event
    // name: "win" yields "InterAdsSucess_" with {"win", 0} and also "InterAdsSucess2_win".
    cb.interstitialClosed = [] {
        Services::ads().loadInterstitial();
        Services::logEvent("InterAdsSucess_", placementParam(forceAdsPosition));
        Services::logEvent("InterAdsSucess2_" + forceAdsPosition);
    };
    Services::ads().setCallbacks(std::move(cb));
}

void AdManager::InitInter() { Services::ads().loadInterstitial(); }

// When no interstitial is ready the request is traced and then dropped: nothing is queued, no new
// load is asked for and forceAdsPosition keeps the earlier placement.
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
        // Action and placement are stored before the video is shown because the granted and failed
        // callbacks read them from these statics. In the other branch actionDone is discarded and
        // the previously stored action stays untouched.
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
    // The installed reader wins over the stored value. Only a number above 0 displays the banner;
    // 0 or less merely skips the call and does not hide a banner already on screen.
    int on = showBannerSwitch ? showBannerSwitch() : progress::getInt(progress::kShowBanner);
    Services::trace("admanager", "ShowBanner", {{"switch", on}});
    if (on > 0) Services::ads().displayBanner();
}

void AdManager::HidenBanner() {
    Services::trace("admanager", "HidenBanner");
    Services::ads().hideBanner();
}

// Same as Toast.makeText(activity, msg, Toast.LENGTH_SHORT).show() in Java, done one bridge call
// at a time. The current activity is looked up for each message instead of being kept.
void AdManager::ShowMessage(const std::string& msg) {
    AndroidBridge& a = Services::android();
    JavaValue activity = a.getStatic(AndroidBridge::playerClass(), "currentActivity");
    JavaValue length = a.getStatic("android.widget.Toast", "LENGTH_SHORT");
    JavaValue toast = a.callStatic("android.widget.Toast", "makeText", {activity, msg, length});
    a.call(toast, "show", {});
}

void AdManager::InitMoregame(const std::string& datamorapp) {
    // A plain record: {"apps": [{"Pkn": text, "Icon": text}, ...]}; a member
    // left out keeps its default (empty). Anything else leaves the list
    // empty, so the menu's icons keep the look the scene gives them.
    _LoadMoregame = LoadMoregame{};
    LoadMoregame list;
    std::string why;
    if (!parseMoregame(datamorapp, list, &why)) {
        Log::error("AdManager.InitMoregame: " + why +
                   "; expected {\"apps\": [{\"Pkn\": text, \"Icon\": text}, ...]}; the more-games list is empty");
        return;
    }
    _LoadMoregame = std::move(list);
}

// All or nothing: entries collect in a local list and `out` is assigned only after the last one
// has passed, so a refusal leaves it unchanged. Checking stops at the first problem, members with
// other names are ignored, and `why` may be null.
bool AdManager::parseMoregame(const std::string& text, LoadMoregame& out, std::string* why) {
    auto refuse = [&](const std::string& what) {
        if (why) *why = what;
        return false;
    };
    nlohmann::json j;
    if (!parseJsonText(text, "the text", j, nullptr)) return refuse("the text is not JSON");
    if (!j.is_object()) return refuse(std::string("the text is a JSON ") + j.type_name() + ", not an object");
    auto apps = j.find("apps");
    if (apps == j.end()) return refuse("\"apps\" is missing");
    if (!apps->is_array()) return refuse(std::string("\"apps\" is a ") + apps->type_name() + ", not a list");
    LoadMoregame list;
    for (size_t i = 0; i < apps->size(); ++i) {
        const nlohmann::json& a = (*apps)[i];
        std::string at = "\"apps\"[" + std::to_string(i) + "]";
        if (!a.is_object()) return refuse(at + " is a " + a.type_name() + ", not an object");
        Moregame m;
        // Each JSON name is paired with the address of the field it fills. A missing member is
        // skipped, but one that is present with another type, null included, refuses the whole
        // text: {"apps": [{"Pkn": "a"}, {"Icon": 5}]} stops with "apps"[1].Icon is a number, not a
        // text.
        for (auto [name, field] : {std::pair{"Pkn", &m.Pkn}, std::pair{"Icon", &m.Icon}}) {
            auto v = a.find(name);
            if (v == a.end()) continue;
            if (!v->is_string()) return refuse(at + "." + name + " is a " + v->type_name() + ", not a text");
            *field = v->get<std::string>();
        }
        list.apps.push_back(std::move(m));
    }
    out = std::move(list);
    return true;
}

void AdManager::onApplicationPause(bool paused) {
    if (duplicate_) return;
    Services::ads().onApplicationPause(paused);
}

Task AdManager::GetReward() {
    co_await WaitForSecondsRealtime(0.3);
    // Tested again after the wait because resetRun may have emptied the action meanwhile, and
    // calling an empty std::function throws.
    if (rewarded) rewarded();
}
