// The main menu's more-games icons on the real menu scene, their pictures
// served by a server on the loopback address: which icons fill, the shake
// cycle, the store pages they open, and downloads that fail in every way a
// network can, none of which holds up the menu.
#include <gmock/gmock.h>

#include "GameTestSupport.h"
#include "frontend/LoadMoreGame.h"
#include "platform/Application.h"
#include "platform/anim/Animator.h"
#include "platform/render/Texture2D.h"
#include "platform/web/LoopbackHttpServer.h"
#include "platform/web/WebTestSupport.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Canvas.h"
#include "platform/widgets/Image.h"
#include "services/RemoteConfigControl.h"

using namespace engine;
using game_tests::GameTest;
using web_tests::LoopbackHttpServer;
using web_tests::Reply;

namespace {

const std::string kStorePage = "https://store.example/store/apps/details?id=";

class MoreGames : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Application::resetForTests();
        Services::setRemoteConfig(std::make_shared<LocalRemoteConfig>(LocalRemoteConfig::Settings{}));
        WebOptions& p = Services::settings().pictures;
        p.timeoutSeconds = 0.5;
        p.connectTimeoutSeconds = 0.5;
        p.maxBytes = 64 * 1024;
        server.route("/a.png", {200, web_tests::pngBytes(3, 2, 250, 0, 0), {}, Reply::Kind::Answer});
        server.route("/b.png", {200, web_tests::pngBytes(5, 4, 0, 250, 0), {}, Reply::Kind::Answer});
        server.route("/garbage.png", {200, "<html>sorry</html>", {}, Reply::Kind::Answer});
        server.route("/huge.png", Reply::endless());
        server.route("/slow.png", Reply::silent());
        server.route("/gone.png", {404, "", {}, Reply::Kind::Answer});
    }
    // Opens the menu with the entry switched on and this more-games list.
    void open(const std::string& list) {
        GameObject* holder = eng().createObject("Remote");
        holder->addComponent<RemoteConfigControl>();
        set("show_moregame", 1);  // the switch as the last fetch left it
        eng().dontDestroyOnLoad(holder);
        AdManager* ads = makeAdManager();
        frames(1);  // the ad manager's first frame makes the list anew
        ads->InitMoregame(list);
        ASSERT_TRUE(eng().scenes().openScene("MainMenu"));
        frames(2);
    }
    std::string apps(const std::vector<std::pair<std::string, std::string>>& entries) {
        nlohmann::json a = nlohmann::json::array();
        for (auto& [pkn, icon] : entries) a.push_back({{"Pkn", pkn}, {"Icon", icon}});
        return nlohmann::json{{"apps", a}}.dump();
    }
    GameObject* icon(int i) { return obj("Menu/MoreGames/Icon" + std::to_string(i)); }
    Image* picture(int i) { return icon(i)->getComponent<Image>(); }
    // Runs frames until `n` icons have shown their download (wall-clock bounded).
    bool downloaded(int n) {
        return web_tests::pumpUntil([&] { return log.count("Lay dc data anh") >= n; }, [&] { frames(1); });
    }
    LogCapture log;
    LoopbackHttpServer server;
};

TEST_F(MoreGames, AOneAppListFillsNoIconAndATapOpensAnEmptyStorePage) {
    open(apps({{"com.only", server.url("/a.png")}}));
    frames(300);  // five seconds: no download, no shake
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(icon(i)->activeInHierarchy());
        EXPECT_EQ(picture(i)->sprite.name, "panel") << "keeps the look the scene gives it";
        EXPECT_TRUE(icon(i)->getComponent<Animator>()->isInState("idle"));
    }
    EXPECT_EQ(server.hits("/a.png"), 0);
    EXPECT_EQ(log.count("Lay dc data anh"), 0);
    ASSERT_TRUE(icon(0)->getComponent<Button>()->click());
    EXPECT_EQ(Application::openedUrls(), std::vector<std::string>{kStorePage});
}

TEST_F(MoreGames, TwoAppsFillBothIconsWhichShakeOnTheirOwnAndOpenTheirStorePages) {
    open(apps({{"com.first.game", server.url("/a.png")}, {"com.b; rm -rf $(x) \"'", server.url("/b.png")}}));
    ASSERT_TRUE(downloaded(2));
    EXPECT_EQ(server.hits("/a.png"), 1);
    EXPECT_EQ(server.hits("/b.png"), 1);
    int sizes[2][2] = {{3, 2}, {5, 4}};
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        const Pixels* px = Texture2D::find(picture(i)->sprite.name);
        ASSERT_NE(px, nullptr) << "the icon shows a downloaded texture";
        EXPECT_EQ(px->width, sizes[i][0]);
        EXPECT_EQ(px->height, sizes[i][1]);
    }

    // The shake cycle: each wait between shakes lasts 1.5 to 4 s of real time.
    // The shake shows: the icon is drawn turned and scaled while it plays,
    // and upright at its own size between shakes.
    std::vector<double> starts[2];
    std::string was[2];
    int turnedInShake[2] = {0, 0}, turnedAtRest[2] = {0, 0};
    std::vector<UiDrawItem> items;
    for (int f = 0; f < 60 * 20; ++f) {
        frames(1);
        Canvas::collectDrawList(items);
        for (int i : {0, 1}) {
            const std::string& now = icon(i)->getComponent<Animator>()->currentState();
            if (now == "Rung" && was[i] != "Rung") starts[i].push_back(Time::realtimeSinceStartup());
            was[i] = now;
            for (const UiDrawItem& it : items)
                if (&it.graphic->gameObject() == icon(i) && !it.transform.identity())
                    ++(now == "Rung" ? turnedInShake[i] : turnedAtRest[i]);
        }
    }
    for (int i : {0, 1}) {
        EXPECT_GT(turnedInShake[i], 20) << i;
        EXPECT_EQ(turnedAtRest[i], 0) << i;
    }
    for (int i : {0, 1}) {
        SCOPED_TRACE(i);
        ASSERT_GE(starts[i].size(), 4u);
        for (size_t k = 1; k < starts[i].size(); ++k) {
            double wait = starts[i][k] - starts[i][k - 1] - 0.5;  // less the shake itself
            EXPECT_GE(wait, 1.5 - 0.05);
            EXPECT_LE(wait, 4.0 + 0.05);
        }
    }
    EXPECT_NE(starts[0], starts[1]) << "each icon draws its own waits";

    ASSERT_TRUE(icon(0)->getComponent<Button>()->click());
    ASSERT_TRUE(icon(1)->getComponent<Button>()->click());
    EXPECT_EQ(Application::openedUrls(),
              (std::vector<std::string>{kStorePage + "com.first.game",
                                        kStorePage + "com.b%3B%20rm%20-rf%20%24%28x%29%20%22%27"}));
}

TEST_F(MoreGames, FailedDownloadsShowNothingAreLoggedOnceAndNeverRetried) {
    for (const char* path : {"/garbage.png", "/huge.png", "/slow.png", "/gone.png"}) {
        SCOPED_TRACE(path);
        log.clear();
        open(apps({{"com.a", server.url(path)}, {"com.b", "file:///etc/passwd"}}));
        if (path == std::string("/slow.png")) {
            frames(10);
            EXPECT_EQ(log.count("Lay dc data anh"), 1) << "the menu runs on while the slow one waits";
        }
        ASSERT_TRUE(downloaded(2));
        for (int i : {0, 1}) {
            const Pixels* px = Texture2D::find(picture(i)->sprite.name);
            ASSERT_NE(px, nullptr);
            EXPECT_EQ(px->width * px->height, 1);
            EXPECT_EQ(px->rgba[3], 0) << "what a failed download reports is clear";
        }
        EXPECT_EQ(game_tests::countContaining(log, "web: the download of"), 2) << "one line for each failed download";
        frames(120);
        EXPECT_EQ(server.hits(path), 1) << "no retry";
        EXPECT_EQ(log.count("Lay dc data anh"), 2);
        eng().destroyImmediate(obj("Remote"));
        eng().destroyImmediate(obj("AdManager"));
        AdManager::resetRun();
    }
}

TEST_F(MoreGames, LeavingTheMenuMidDownloadCancelsItAndCallsNothingBack) {
    // Long enough that the silent downloads cannot time out (and report)
    // between the server seeing them and the menu going, however slow the
    // machine: only leaving the menu may end them.
    Services::settings().pictures.timeoutSeconds = 60;
    open(apps({{"com.a", server.url("/slow.png")}, {"com.b", server.url("/slow.png")}}));
    frames(3);
    ASSERT_TRUE(web_tests::pumpUntil([&] { return server.hits("/slow.png") == 2; }, [&] { frames(1); }));
    ASSERT_TRUE(eng().scenes().openScene("LevelSelection"));
    frames(60);
    EXPECT_EQ(Web::client().pending(), 0u) << "the menu's downloads went with it";
    EXPECT_EQ(log.count("Lay dc data anh"), 0);
}

}  // namespace
