// The remote switches from a server on the loopback address: fetched and
// applied with the more-games list that comes with them, served from the
// cache while young, throttled as the server asks, and a dead, silent or
// garbled server failing the fetch while the splash page moves on at seven
// seconds all the same.
#include <gmock/gmock.h>

#include "GameTestSupport.h"
#include "core/Progress.h"
#include "platform/Application.h"
#include "platform/web/LoopbackHttpServer.h"
#include "platform/web/WebTestSupport.h"
#include "services/RemoteConfigControl.h"

using namespace engine;
using game_tests::GameTest;
using web_tests::LoopbackHttpServer;
using web_tests::Reply;

namespace {

// Runs the controller, and in one test the service alone, against a small HTTP server whose routes
// give prepared replies, most of them built by json. run() installs the service, adds the
// controller and pumps frames until a log line reports the end of the fetch, so network time and
// game frames move on together. Outcomes are read from the log, the controller, the store and the
// server's hit counts. A test that fetches twice has to clear the log in between, or the earlier
// end line stops the wait at once.
Reply json(int status, std::string body, std::vector<std::pair<std::string, std::string>> h = {}) {
    return Reply{status, std::move(body), std::move(h), Reply::Kind::Answer};
}

class RemoteWeb : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Application::resetForTests();
    }
    LocalRemoteConfig::Settings at(const std::string& path) {
        LocalRemoteConfig::Settings s;
        s.server = server.url(path);
        // Short, so that a server which accepts a request and stays silent fails the fetch after
        // half a second instead of holding up the test.
        s.webTimeoutSeconds = 0.5;
        return s;
    }
    // Starts a controller on `s` and runs frames until its fetch has ended.
    RemoteConfigControl* run(LocalRemoteConfig::Settings s) {
        service = std::make_shared<LocalRemoteConfig>(s);
        Services::setRemoteConfig(service);
        GameObject* g = eng().createObject("Remote");
        RemoteConfigControl* c = g->addComponent<RemoteConfigControl>();
        // Waits on a condition rather than a fixed span of game time, because the answer arrives
        // in real time over a socket.
        web_tests::pumpUntil([&] { return fetchEnded(); }, [&] { frames(1); });
        return c;
    }
    // The blank after "Fetch" matters: the end lines go on with completed, failed or throttled,
    // while the line announcing the start reads "Fetching".
    bool fetchEnded() const {
        for (auto& l : log.lines())
            if (l.text.rfind("Fetch ", 0) == 0 && l.text != "Fetching data...") return true;
        return false;
    }
    bool said(const std::string& start) const {
        for (auto& l : log.lines())
            if (l.text.rfind(start, 0) == 0) return true;
        return false;
    }
    LoopbackHttpServer server;
    std::shared_ptr<LocalRemoteConfig> service;
    LogCapture log;
};

TEST_F(RemoteWeb, SwitchesAndTheMoreGamesListComeFromTheServer) {
    server.route("/config", json(200, R"({"showBanner": 1, "ads_startapp": 2.9, "show_moregame": 1,
        "moregame_apps": {"apps": [{"Pkn": "com.a", "Icon": "https://icons.example/a.png"}, {"Pkn": "com.b"}]}})"));
    // The fetched list ends up in the manager's _LoadMoregame, so the manager is made before the
    // fetch begins.
    AdManager* ads = makeAdManager();
    RemoteConfigControl* c = run(at("/config"));
    EXPECT_TRUE(said("Fetch completed successfully!"));
    EXPECT_TRUE(said("Remote data loaded and ready (last fetch time 2026-01-01 "));
    EXPECT_EQ(c->showBanner, 1);
    EXPECT_EQ(c->ads_startapp, 2);
    EXPECT_EQ(c->show_moregame, 1);
    EXPECT_EQ(progress::getInt(progress::kShowMoreGame), 1);
    // The second entry has no Icon and still counts.
    ASSERT_EQ(ads->_LoadMoregame.apps.size(), 2u);
    EXPECT_EQ(ads->_LoadMoregame.apps[0].Icon, "https://icons.example/a.png");
    EXPECT_EQ(ads->_LoadMoregame.apps[1].Pkn, "com.b");
    EXPECT_EQ(server.hits("/config"), 1);
}

TEST_F(RemoteWeb, TheListAsATextWorksAndAMalformedOneLeavesItEmptyWithOneLine) {
    // Here the list is a string that itself holds JSON, so it has to be parsed a second time after
    // the outer answer. In the other route the inner text is valid JSON, but Pkn is a number where
    // a text is expected.
    server.route("/text", json(200, R"({"moregame_apps": "{\"apps\": [{\"Pkn\": \"x\"}, {\"Pkn\": \"y\"}]}"})"));
    server.route("/bad", json(200, R"({"moregame_apps": "{\"apps\": [{\"Pkn\": 5}]}"})"));
    AdManager* ads = makeAdManager();
    frames(1);
    run(at("/text"));
    EXPECT_EQ(ads->_LoadMoregame.apps.size(), 2u);
    // run() creates another object of the same name, so the first controller is removed before the
    // second starts.
    eng().destroyImmediate(obj("Remote"));
    log.clear();
    run(at("/bad"));
    // The two entries from the first answer are gone too: a malformed list empties the old one
    // instead of leaving it in place.
    EXPECT_TRUE(ads->_LoadMoregame.apps.empty());
    EXPECT_EQ(game_tests::countContaining(log, "InitMoregame"), 1);
}

TEST_F(RemoteWeb, YoungValuesComeFromTheCacheWithoutAskingTheServer) {
    server.route("/config", json(200, R"({"showBanner": 1})"));
    LocalRemoteConfig rc(at("/config"));
    auto fetch = [&](double expiry) {
        bool done = false;
        RemoteConfig::TaskState got{};
        rc.fetch(expiry, [&](RemoteConfig::TaskState t) { done = true, got = t; });
        // No engine frames run in this test, so the pump polls the web layer and ticks the service
        // itself; without both, the callback might not come.
        web_tests::pumpUntil([&] { return done; }, [&] {
            Web::poll();
            rc.tick(0.02f);
        });
        EXPECT_TRUE(done);
        return got;
    };
    EXPECT_EQ(fetch(0), RemoteConfig::TaskState::Completed);
    EXPECT_EQ(fetch(0), RemoteConfig::TaskState::Completed) << "expiry 0 always asks";
    EXPECT_EQ(server.hits("/config"), 2);
    int64_t fetchedAt = rc.info().fetchTime;
    // The values are far younger than 3600 seconds, so the fetch completes from the cache. The hit
    // count stays at 2 and the fetch time does not move, as nothing new was fetched.
    EXPECT_EQ(fetch(3600), RemoteConfig::TaskState::Completed);
    EXPECT_EQ(server.hits("/config"), 2) << "served from the cache";
    EXPECT_EQ(rc.info().fetchTime, fetchedAt);
    ASSERT_TRUE(rc.activate());
    EXPECT_EQ(rc.getValue("showBanner"), 1);
    Web::shutdown();
}

TEST_F(RemoteWeb, AThrottlingServerIsNotAskedAgainBeforeItsTime) {
    server.route("/config", json(429, "slow down", {{"Retry-After", "120"}}));
    progress::setInt(progress::kShowBanner, 1);
    RemoteConfigControl* c = run(at("/config"));
    // The run's clock starts at 00:00 and Retry-After adds 120 seconds, giving 00:02. The seconds
    // are left open because some frames pass before the answer.
    EXPECT_TRUE(said("Fetch throttled until 2026-01-01 00:02:")) << "120 s after the start of the run";
    EXPECT_EQ(c->showBanner, 1) << "the stored value stays";
    EXPECT_EQ(server.hits("/config"), 1);
    log.clear();
    // Goes through the same service object, which remembers the time limit. The deadline logged
    // next is still 00:02, so a refused attempt does not push it further out.
    c->FetchDataAsync();
    web_tests::pumpUntil([&] { return fetchEnded(); }, [&] { frames(1); });
    EXPECT_TRUE(said("Fetch throttled until 2026-01-01 00:02:"));
    EXPECT_EQ(server.hits("/config"), 1) << "not asked again";
}

TEST_F(RemoteWeb, DeadSilentOrGarbledServersFailTheFetchAndTheStoredValuesStay) {
    int deadPort;
    {
        // The inner scope closes this server again, which leaves a port number that was just in
        // use and now has no listener.
        LoopbackHttpServer gone;
        deadPort = gone.port();
    }
    server.route("/silent", Reply::silent());
    server.route("/garbage", json(200, "<html>maintenance</html>"));
    server.route("/error", json(500, "oops"));
    // Four ways to fail: no listener, no answer within the timeout, status 200 with a body that is
    // not JSON, and status 500. "dead" is a marker rather than a path, and its address is replaced
    // below.
    for (std::string where : {std::string("dead"), std::string("/silent"), std::string("/garbage"),
                              std::string("/error")}) {
        SCOPED_TRACE(where);
        log.clear();
        progress::setInt(progress::kShowMoreGame, 1);
        LocalRemoteConfig::Settings s = at(where);
        if (where == "dead") s.server = "http://127.0.0.1:" + std::to_string(deadPort) + "/config";
        RemoteConfigControl* c = run(s);
        EXPECT_TRUE(said("Fetch failed for unknown reason"));
        EXPECT_EQ(c->show_moregame, 1);
        EXPECT_EQ(game_tests::countContaining(log, "remote configuration:"), 1) << "one line says why";
        eng().destroyImmediate(&c->gameObject());
    }
}

TEST_F(RemoteWeb, ASilentServerCostsTheSplashPageNothing) {
    server.route("/silent", Reply::silent());
    LocalRemoteConfig::Settings s = at("/silent");
    // Much longer than the splash page's wait, so the request is still open when the page changes
    // and a page waiting for it would be caught.
    s.webTimeoutSeconds = 30;
    Services::setRemoteConfig(std::make_shared<LocalRemoteConfig>(s));
    ASSERT_TRUE(eng().scenes().openScene("Splash"));
    seconds(7.2);
    EXPECT_EQ(eng().activeSceneName(), "MainMenu");
    // Game time can run ahead of real time, so the test waits until the server has seen the
    // request. Otherwise the next check could hold merely because nothing had been sent.
    EXPECT_TRUE(web_tests::pumpUntil([&] { return server.hits("/silent") == 1; }, [&] { frames(1); }));
    EXPECT_FALSE(fetchEnded()) << "the fetch is still out";
}

}  // namespace
