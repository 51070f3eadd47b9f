// The remote switches: fetched over the local service, applied and kept in
// the store, the stored copy used when the fetch fails, and the banner
// following the switch.
#include <gmock/gmock.h>

#include <climits>
#include <limits>

#include "GameTestSupport.h"
#include "core/Progress.h"
#include "platform/Log.h"
#include "services/RemoteConfigControl.h"

using namespace engine;
using game_tests::GameTest;
using ::testing::HasSubstr;

namespace {

// Runs RemoteConfigControl against LocalRemoteConfig, with a JSON file in the test's assets folder
// standing in for the server. server() writes that file and returns settings that point at it;
// run() installs the service before it adds the component, then lets a second pass for the answers
// to arrive. The tests compare the controller's fields, the values kept through progress and the
// lines caught in log, which together show whether a value was fetched, read from the store or
// left at its initial setting.
class Remote : public GameTest {
protected:
    // Starts a controller over a local service with these settings, lets
    // the dependency check and the fetch answer, and keeps the log lines.
    RemoteConfigControl* run(LocalRemoteConfig::Settings s) {
        Services::setRemoteConfig(std::make_shared<LocalRemoteConfig>(s));
        GameObject* g = eng().createObject("Remote");
        RemoteConfigControl* c = g->addComponent<RemoteConfigControl>();
        seconds(1);
        return c;
    }
    // The file name is fixed, so a later call replaces the earlier answer. The settings come back
    // by value, and a test can still change them before run(), as the offline and throttled cases
    // do.
    LocalRemoteConfig::Settings server(const std::string& values) {
        assets_.write("server.json", values);
        LocalRemoteConfig::Settings s;
        s.server = assets_.path() + "/server.json";
        return s;
    }
    std::vector<std::string> said() const {
        std::vector<std::string> out;
        for (auto& l : log.lines()) out.push_back(l.text);
        return out;
    }
    LogCapture log;
};

}  // namespace

TEST_F(Remote, AFetchSetsTheSwitchesAsWholeNumbersAndKeepsThem) {
    RemoteConfigControl* c = run(server(
        R"({"force_ads": 0, "showBanner": 1, "ads_startapp": 2.9, "time_load_startapp": -0.5, "show_moregame": 3})"));
    EXPECT_EQ(RemoteConfigControl::instance.get(), c);
    EXPECT_EQ(c->forceAds, 0);
    EXPECT_EQ(c->showBanner, 1);
    // Fractions are cut toward zero: 2.9 becomes 2, and -0.5 becomes 0 where rounding down would
    // give -1.
    EXPECT_EQ(c->ads_startapp, 2);
    EXPECT_EQ(c->time_load_startapp, 0);
    EXPECT_EQ(c->show_moregame, 3);
    // The default of 1 makes a missing key fail here; with a default of 0 it would look like the
    // fetched value.
    EXPECT_EQ(progress::getInt(progress::kRemoteForceAds, 1), 0);  // stored under its own key
    EXPECT_EQ(progress::getInt(progress::kShowBanner), 1);
    EXPECT_EQ(progress::getInt(progress::kAdsStartApp), 2);
    EXPECT_EQ(progress::getInt(progress::kShowMoreGame), 3);
    EXPECT_THAT(said(), ::testing::IsSupersetOf({"RemoteConfig configured and ready!", "Fetching data...",
                                                 "Fetch completed successfully!"}));
    bool loaded = false;
    // A match at position 0 makes this a prefix test. The date is compared and the time of day
    // after it is left open.
    for (auto& l : said()) loaded |= l.rfind("Remote data loaded and ready (last fetch time 2026-01-01 ", 0) == 0;
    EXPECT_TRUE(loaded);
}

TEST_F(Remote, NumbersBeyondAWholeNumberAreHeldToItsRange) {
    RemoteConfigControl* c = run(server(
        R"({"force_ads": 1e300, "showBanner": -1e300, "ads_startapp": 2147483647.9, "time_load_startapp": -2147483648.5,
            "show_moregame": 2147483648})"));
    EXPECT_EQ(c->forceAds, INT_MAX);
    EXPECT_EQ(c->showBanner, INT_MIN);
    EXPECT_EQ(c->ads_startapp, INT_MAX);
    EXPECT_EQ(c->time_load_startapp, INT_MIN);
    EXPECT_EQ(c->show_moregame, INT_MAX);
    EXPECT_EQ(progress::getInt(progress::kRemoteForceAds), INT_MAX);
    int warned = 0;
    for (auto& l : said()) warned += l.find("not a 32-bit whole number") != std::string::npos;
    // The fraction is cut before the range is checked. So 2147483647.9 becomes 2147483647 and
    // -2147483648.5 becomes -2147483648, both in range, while 1e300, -1e300 and 2147483648 are
    // held to an end and warned about.
    EXPECT_EQ(warned, 3);  // the two truncated to the ends fit as they are
    bool clamped = false;
    // NaN has no nearest end of the range, so it gives 0 and is still reported as clamped.
    EXPECT_EQ(RemoteConfigControl::toSwitch(std::numeric_limits<double>::quiet_NaN(), &clamped), 0);
    EXPECT_TRUE(clamped);
    EXPECT_EQ(RemoteConfigControl::toSwitch(-std::numeric_limits<double>::infinity()), INT_MIN);
}

TEST_F(Remote, FailedFetchesLeaveTheStoredValuesInEffect) {
    struct Case {
        const char* name;
        bool stored;  // a switch was fetched on an earlier run
        bool offline, throttled;
        const char* serverText;
        const char* line;
    } cases[] = {
        {"first start offline", false, true, false, "{}", "Fetch failed for unknown reason"},
        {"offline after a fetch", true, true, false, "{}", "Fetch failed for unknown reason"},
        {"throttled", true, false, true, "{}", "Fetch throttled until 2026-01-01 01:00:"},
        {"a broken server answer", true, false, false, "[1, 2", "Fetch failed for unknown reason"},
    };
    // The cases share one fixture, so the store, the log and the controller are cleared around
    // each round; a leftover line or value would let the next case pass for the wrong reason.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Store::instance().resetForTests();
        if (k.stored) progress::setInt(progress::kShowBanner, 1);
        // Counted after the optional stored switch is set, so that a failed fetch writing even a
        // default value would show as an extra entry.
        const size_t storedBefore = Store::instance().entries().size();
        log.clear();
        LocalRemoteConfig::Settings s = server(k.serverText);
        s.offline = k.offline;
        s.throttled = k.throttled;
        RemoteConfigControl* c = run(s);
        EXPECT_EQ(c->forceAds, 1);
        // This switch tells whether the store was read: its fallback is 0, so 1 can come only from
        // the stored value. forceAds has no stored value in these cases and falls back to 1.
        EXPECT_EQ(c->showBanner, k.stored ? 1 : 0);
        EXPECT_EQ(c->ads_startapp, 0);
        EXPECT_EQ(Store::instance().entries().size(), storedBefore) << "nothing is written";
        bool found = false;
        for (auto& l : said()) found |= l.rfind(k.line, 0) == 0;
        EXPECT_TRUE(found) << k.line;
        eng().destroyImmediate(&c->gameObject());
    }
}

TEST_F(Remote, UnavailableDependenciesKeepTheInitialValuesAndFetchNothing) {
    progress::setInt(progress::kShowBanner, 1);
    LocalRemoteConfig::Settings s = server(R"({"showBanner": 0})");
    s.dependencyStatus = 2;
    RemoteConfigControl* c = run(s);
    EXPECT_EQ(c->showBanner, 0);  // the initial value, not the stored one
    // The server's 0 equals the initial value, so the field alone cannot tell whether a fetch took
    // place. An applied answer would have replaced the stored 1.
    EXPECT_EQ(progress::getInt(progress::kShowBanner), 1);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_THAT(log.lines()[0].text, HasSubstr("dependencies: 2"));
    for (auto& l : said()) EXPECT_NE(l, "Fetching data...");
}

TEST_F(Remote, TheBannerShowsOnlyWhenTheSwitchIsOn) {
    // Both rounds build their own network, manager and controller. The banner is asked for after
    // run() has let the fetch finish, so the switch is already known by then.
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        auto ads = std::make_shared<TestAdNetwork>(TestAdNetwork::Failures{});
        Services::setAds(ads);
        AdManager* manager = makeAdManager();
        RemoteConfigControl* c = run(server("{\"showBanner\": " + std::to_string(on) + "}"));
        manager->ShowBanner();
        frames(2);
        EXPECT_EQ(ads->bannerVisible(), on == 1);
        eng().destroyImmediate(&c->gameObject());
        eng().destroyImmediate(&manager->gameObject());
        // Follows the destruction of the manager, so the second round starts without the first
        // one's run-wide advert state.
        AdManager::resetRun();
    }
}
