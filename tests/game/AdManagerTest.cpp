// The ad manager over the test-ad network, and the other local services.
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

#include "Game.h"
#include "GameTestSupport.h"
#include "platform/App.h"
#include "platform/Trace.h"

using namespace engine;
using game_tests::GameTest;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

class Ads : public GameTest {
protected:
    // The network is registered before the manager is made, so the manager finds this one when it
    // starts during the frame below. Settings a test wants read at start must therefore be changed
    // before calling this.
    void start(TestAdNetwork::Failures f = {}) {
        ads = std::make_shared<TestAdNetwork>(f);
        Services::setAds(ads);
        manager = makeAdManager();
        frames(1);
    }
    AdManager* manager = nullptr;
};

TEST_F(Ads, StartsTheNetworkWithTheKeySettingAndTheThreeUnits) {
    Services::settings().adAppKey = "0badcafe";
    start();
    EXPECT_TRUE(ads->initialised());
    EXPECT_EQ(ads->appKey(), "0badcafe");
    EXPECT_TRUE(ads->bannerLoaded());
    EXPECT_FALSE(ads->bannerVisible());
    EXPECT_EQ(AdManager::Instance, manager);
    EXPECT_TRUE(manager->gameObject().keptAcrossLoads());
}

TEST_F(Ads, TheKeyIsNeverWrittenOutOnlyWhetherItIsSetAndValid) {
    std::string trace;
    // The sink is added before start() so that it also sees the records written during
    // initialisation. It holds a reference to the local string and has to be removed before that
    // goes out of scope.
    int sink = Trace::addSink([&](const nlohmann::json& r) { trace += r.dump() + "\n"; });
    LogCapture log;
    Services::settings().adAppKey = "0badcafe";
    start();
    Trace::removeSink(sink);
    EXPECT_EQ(trace.find("0badcafe"), std::string::npos) << trace;
    EXPECT_THAT(trace, HasSubstr(R"("key_set":true,"key_valid":true)"));
    for (auto& l : log.lines()) EXPECT_EQ(l.text.find("0badcafe"), std::string::npos) << l.text;
    EXPECT_TRUE(log.contains("test ads: integration ok, key set (valid)"));
}

TEST_F(Ads, DefaultKeyIsTheSetting) {
    start();
    EXPECT_EQ(ads->appKey(), game::kAdAppKey);
    // Eight lower-case hexadecimal digits pass. The same digits in upper case, or only seven of
    // them, are refused.
    EXPECT_TRUE(ServiceSettings::validAdAppKey("5ac0f92b"));
    EXPECT_FALSE(ServiceSettings::validAdAppKey("5AC0F92B"));
    EXPECT_FALSE(ServiceSettings::validAdAppKey("5ac0f92"));
}

TEST_F(Ads, ASecondManagerDestroysItsOwnObject) {
    start();
    AdManager* second = makeAdManager();
    GameObject* secondObject = &second->gameObject();
    // The Ref turns empty once the object is destroyed, which a plain pointer could not show. Two
    // frames leave time for the second manager to start and for its object to go.
    Ref<GameObject> link = secondObject;
    frames(2);
    EXPECT_FALSE(link);
    EXPECT_EQ(AdManager::Instance, manager);
}

TEST_F(Ads, InterstitialBeforeItHasLoadedShowsNothing) {
    start();
    AdManager::forceAdsPosition = "Back_menu";
    // At 4 s the first interstitial has not loaded yet; the tests that need one wait 6.2 s.
    seconds(4);
    manager->ShowAdUnit("Pasue");
    frames(2);
    EXPECT_FALSE(ads->advertShowing());
    // A request that shows nothing must not overwrite the stored placement either.
    EXPECT_EQ(AdManager::forceAdsPosition, "Back_menu");
}

TEST_F(Ads, ClosedInterstitialLogsItsPlacementAndLoadsTheNext) {
    start();
    seconds(6.2);
    ASSERT_TRUE(manager->IsReadySkip());
    LogCapture log;
    manager->ShowAdUnit("Selevt_level");
    EXPECT_TRUE(log.contains("show ads1: 0"));
    // Without a window the advert closes itself after about 2 s, so this wait covers both the
    // showing and the closing.
    seconds(2.5);
    EXPECT_TRUE(log.contains("Force_ads Succeeded"));
    std::vector<std::string> names = analytics->names();
    // The order is part of the check: the first event belongs to the showing, the other two to the
    // closing. The placement is appended to the last name and is also the parameter key of the
    // second.
    EXPECT_THAT(names, ElementsAre("InterAdsSucceeded_", "InterAdsSucess_", "InterAdsSucess2_Selevt_level"));
    EXPECT_EQ(analytics->events[1].params, (AnalyticsParams{{"Selevt_level", 0}}));
    // The next interstitial is loaded after the close and is ready in about a second, much sooner
    // than the first one.
    seconds(1.1);
    EXPECT_TRUE(manager->IsReadySkip());
}

TEST_F(Ads, LoadFailuresAreRetriedTwicePerRun) {
    // The fields are offline, the number of loads to fail and the number of shows to fail. 100 is
    // far more than the manager tries in the 20 s below.
    start({false, 100, 0});  // every load fails
    LogCapture log;
    seconds(20);
    EXPECT_EQ(manager->failTime, 3);  // the first load, then two retries
    EXPECT_FALSE(manager->IsReadySkip());
}

TEST_F(Ads, RewardActionRunsThreeTenthsOfARealSecondAfterTheRewardWhilePaused) {
    start();
    seconds(1);
    ASSERT_TRUE(manager->IsReady());
    // With game time stopped, a delay counted in it would never end, so the action can only run if
    // the manager waits in real time.
    Time::setTimeScale(0);
    double rewardAt = -1, ranAt = -1;
    int runs = 0;
    // The trace record gives the moment of the reward itself, from which the delay is measured.
    // Starting from the call to ShowRewardVideo would include the length of the advert.
    int sink = Trace::addSink([&](const nlohmann::json& r) {
        if (r["type"] == "service" && r["op"] == "rewardedGranted") rewardAt = Time::realtimeSinceStartup();
    });
    manager->ShowRewardVideo([&] { ++runs; ranAt = Time::realtimeSinceStartup(); }, "full_energy");
    frames(1);
    EXPECT_TRUE(ads->advertShowing());
    EXPECT_TRUE(eng().applicationPaused());
    seconds(3);
    Trace::removeSink(sink);
    EXPECT_EQ(runs, 1);
    ASSERT_GT(rewardAt, 0);
    // The action runs on a frame, so it may come up to one sixtieth of a second late; the tiny
    // extra absorbs rounding.
    EXPECT_NEAR(ranAt - rewardAt, 0.3, 1.0 / 60 + 1e-6);
    EXPECT_THAT(analytics->names(), ElementsAre("RewardAdsSucess_"));
    EXPECT_EQ(analytics->events[0].params, (AnalyticsParams{{"full_energy", 0}}));
}

TEST_F(Ads, RewardedShowFailureLogsAndGrantsNothing) {
    // Loads succeed and the first show fails, so the manager is ready and the failure comes only
    // once the video is asked for.
    start({false, 0, 1});
    seconds(1);
    int runs = 0;
    manager->ShowRewardVideo([&] { ++runs; }, "unlock_skin");
    seconds(3);
    EXPECT_EQ(runs, 0);
    EXPECT_THAT(analytics->names(), ElementsAre("RewardAdsFail_"));
}

TEST_F(Ads, BannerFollowsTheRemoteSwitch) {
    start();
    manager->ShowBanner();
    EXPECT_FALSE(ads->bannerVisible());  // showBanner 0: nothing
    set(progress::kShowBanner, 1);
    manager->ShowBanner();
    EXPECT_TRUE(ads->bannerVisible());
    // The switch goes off while the banner is up: hiding has to work even when showing would be
    // refused.
    AdManager::showBannerSwitch = [] { return 0; };
    manager->HidenBanner();
    EXPECT_FALSE(ads->bannerVisible());
}

TEST_F(Ads, AdvertPausesAndResumesTheApplicationForBehaviours) {
    start();
    seconds(6.2);
    manager->ShowAdUnit("Restart");
    frames(1);
    EXPECT_TRUE(ads->lastPauseState());
    seconds(2.1);
    EXPECT_FALSE(ads->lastPauseState());
}

TEST_F(Ads, ToastGoesThroughTheAndroidBridgeWithExactNames) {
    start();
    manager->ShowMessage("Not enough energy to cast skills");
    const auto& calls = android->calls();
    // Asserted, not just expected, because the lines below index the calls. Their order is the
    // current activity, the length constant, makeText and show.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].className, AndroidBridge::playerClass());
    EXPECT_EQ(calls[0].member, "currentActivity");
    EXPECT_EQ(calls[1].className, "android.widget.Toast");
    EXPECT_EQ(calls[1].member, "LENGTH_SHORT");
    EXPECT_EQ(calls[2].member, "makeText");
    ASSERT_EQ(calls[2].args.size(), 3u);
    EXPECT_EQ(std::get<std::string>(calls[2].args[1]), "Not enough energy to cast skills");
    // Android's LENGTH_SHORT is 0, so the value read by the second call has to arrive here as the
    // duration.
    EXPECT_EQ(std::get<int>(calls[2].args[2]), 0);
    EXPECT_EQ(calls[3].member, "show");
    EXPECT_EQ(android->toastsShown(), std::vector<std::string>{"Not enough energy to cast skills"});
}

TEST_F(Ads, MoreGamesListFromJsonAndAMalformedTextEmptiesIt) {
    start();
    EXPECT_TRUE(manager->_LoadMoregame.apps.empty());
    const std::string good = R"({"apps": [{"Pkn": "com.a", "Icon": "http://i/a.png"}, {"Pkn": "com.b"}]})";
    manager->InitMoregame(good);
    ASSERT_EQ(manager->_LoadMoregame.apps.size(), 2u);
    EXPECT_EQ(manager->_LoadMoregame.apps[1].Pkn, "com.b");
    EXPECT_EQ(manager->_LoadMoregame.apps[1].Icon, "") << "a member left out keeps its default";
    // The bad texts fail at different depths: broken syntax, an array at the top, no "apps",
    // "apps" not a list, an entry that is no object, and a member of the wrong type. A missing
    // member is accepted, but one wrong entry empties the whole list, including the good entry
    // before it.
    for (const char* bad : {"{not json", "[1, 2]", R"({"app": []})", R"({"apps": {"Pkn": "x"}})",
                            R"({"apps": [{"Pkn": "com.a"}, 7]})", R"({"apps": [{"Pkn": "com.a", "Icon": 3}]})"}) {
        SCOPED_TRACE(bad);
        // Filled again each round, so an empty list afterwards is the work of the bad text. The
        // capture starts after this call and counts only the message about the bad one.
        manager->InitMoregame(good);
        LogCapture log;
        manager->InitMoregame(bad);
        EXPECT_TRUE(manager->_LoadMoregame.apps.empty());
        EXPECT_EQ(game_tests::countContaining(log, "InitMoregame"), 1);
    }
}

// ---------------------------------------------------------------------------
// Other local services.

TEST(ServicesLocator, NeverHandsOutNull) {
    // With no service set, each accessor must still return something callable. The Android bridge
    // then answers with an empty value.
    Services::reset();
    EXPECT_FALSE(Services::ads().isRewardedAvailable());
    Services::analytics().logEvent("x");
    Services::fader().stopAllFades();
    EXPECT_TRUE(std::holds_alternative<std::monostate>(Services::android().getStatic("a", "b")));
}

TEST(ServicesAnalytics, FileGetsOneJsonLinePerEvent) {
    testing_support::TempDir dir;
    FileAnalytics a(dir.path() + "/analytics.jsonl");
    a.logEvent("Win_level_3");
    a.logEvent("RewardAdsSucess_", {{"full_energy", 0}});
    std::ifstream in(a.path());
    std::string l1, l2, l3;
    std::getline(in, l1);
    std::getline(in, l2);
    // A failing third read proves there is no extra line. The file is read while the writer still
    // exists, so events must reach it without waiting for its destruction.
    EXPECT_FALSE(std::getline(in, l3));
    auto j1 = nlohmann::json::parse(l1), j2 = nlohmann::json::parse(l2);
    EXPECT_EQ(j1["event"], "Win_level_3");
    EXPECT_TRUE(j1["time"].is_number());
    EXPECT_EQ(j2["params"]["full_energy"], 0);
}

TEST(ServicesAnalytics, UnwritableFileIsReportedOnceAndDropped) {
    FileAnalytics a("/nonexistent-folder/x/analytics.jsonl");
    LogCapture log;
    a.logEvent("a");
    // The second event meets the same failure but must not add a second message.
    a.logEvent("b");
    EXPECT_EQ(game_tests::countContaining(log, "analytics: cannot append"), 1);
}

TEST(ServicesFader, FadesRunInRealTimeAndStopAll) {
    LocalScreenFader f;
    // Fades from 1 to 0 over 2 s. One second in, the opacity is 0.5; the next tick passes the end
    // at 2.5 s, where it must stop at 0 and not go below.
    f.fade(1, 0, 2);
    f.tick(1);
    EXPECT_NEAR(f.opacity(), 0.5, 1e-6);
    f.tick(1.5);
    EXPECT_EQ(f.runningFades(), 0);
    EXPECT_NEAR(f.opacity(), 0, 1e-6);
    f.fade(0, 1, 2);
    f.stopAllFades();
    EXPECT_EQ(f.runningFades(), 0);
}

}  // namespace

namespace {

TEST(ServicesSettings, AdKeyOptionIsCheckedAndStored) {
    Services::reset();
    AppOptions opts;
    std::string err;
    // As in a real argument list, the first entry is the program's name, and the count passed to
    // parseOptions includes it.
    const char* bad[] = {"voltarine", "--ad-app-key", "NOTAKEY!"};
    EXPECT_FALSE(parseOptions(3, const_cast<char**>(bad), opts, &err));
    EXPECT_NE(err.find("--ad-app-key"), std::string::npos);
    EXPECT_EQ(err.find("NOTAKEY!"), std::string::npos) << "a refused key is not repeated: " << err;
    // A refused option leaves the stored key as it was, here the default after the reset.
    EXPECT_EQ(Services::adAppKey(), game::kAdAppKey);
    const char* good[] = {"voltarine", "--ad-app-key", "1234abcd", "--ads-fail-loads", "2", "--ads-offline"};
    EXPECT_TRUE(parseOptions(6, const_cast<char**>(good), opts, &err)) << err;
    EXPECT_EQ(Services::adAppKey(), "1234abcd");
    EXPECT_EQ(Services::settings().adFailures.failLoads, 2);
    EXPECT_TRUE(Services::settings().adFailures.offline);
    // A count below zero is refused, and the message names the option at fault.
    const char* count[] = {"voltarine", "--ads-fail-shows", "-1"};
    EXPECT_FALSE(parseOptions(3, const_cast<char**>(count), opts, &err));
    EXPECT_NE(err.find("--ads-fail-shows"), std::string::npos);
    // The settings are shared by the whole process, so the key and failures stored above would
    // otherwise reach later tests.
    Services::reset();
}

}  // namespace
