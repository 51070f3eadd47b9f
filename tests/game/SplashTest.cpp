// The splash page and the consent page on their real scenes: leaving after
// seven seconds online or by the start button offline, the start-up advert
// on the first opening with the switch on, and the consent dialog.
#include <gmock/gmock.h>

#include "Game.h"
#include "GameTestSupport.h"
#include "core/Progress.h"
#include "frontend/splPageControl.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/widgets/Button.h"
#include "platform/window/KeyboardControls.h"

using namespace engine;
using game_tests::GameTest;

namespace {

// Runs the splash and consent scenes on the real assets, with a crash reporter the tests can read
// and a server file they can write. A test sets reachability or the remote switch first and then
// calls opening, which builds a new engine and lets the page run. The progress store is kept
// between openings in one test, so a second opening acts like a returning player. The
// application's static state is reset before and after each test, so an offline case does not
// reach the next one.
class Splash : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Application::resetForTests();
        crash = std::make_shared<LocalCrashReporter>();
        Services::setCrashReporter(crash);
    }
    void TearDown() override {
        Application::resetForTests();
        GameTest::TearDown();
    }
    // A remote configuration whose server has `startApp` for "ads_startapp".
    void remoteSwitch(int startApp) {
        // The switch travels as a file: 1 becomes {"ads_startapp": 1}, which the configuration
        // then reads as its server. Call this before opening, so that the page finds it.
        assets_.write("server.json", "{\"ads_startapp\": " + std::to_string(startApp) + "}");
        LocalRemoteConfig::Settings s;
        s.server = assets_.path() + "/server.json";
        Services::setRemoteConfig(std::make_shared<LocalRemoteConfig>(s));
    }
    // One opening of the game: a fresh engine on the splash, run for `s` seconds.
    void opening(double s) {
        // The old engine is gone before the next starts, and the advert state of the previous run
        // is cleared, as after a real restart.
        engine_.reset();
        AdManager::resetRun();
        startEngine(VT_SOURCE_DIR "/assets");
        ASSERT_TRUE(eng().scenes().loadSceneList());
        ASSERT_TRUE(eng().scenes().openScene("Splash"));
        seconds(s);
    }
    std::shared_ptr<LocalCrashReporter> crash;
};

}  // namespace

TEST_F(Splash, OnlineItMovesOnAfterSevenSecondsAndStartsTheCrashReporter) {
    // 6.9 seconds here and 0.3 more below put the seven-second exit between the two scene checks.
    opening(6.9);
    EXPECT_EQ(eng().activeSceneName(), "Splash");
    // Asserted, because the settings below mean something only once the reporter has been started.
    ASSERT_TRUE(crash->started());
    EXPECT_TRUE(crash->settings().crashReporting);
    EXPECT_TRUE(crash->settings().messaging);
    EXPECT_EQ(crash->settings().logLevel, 2);
    EXPECT_EQ(crash->settings().apiKey, game::kCrashApiKey);
    seconds(0.3);
    EXPECT_EQ(eng().activeSceneName(), "MainMenu");
}

TEST_F(Splash, OfflineTheStartButtonLeavesOnlyOnceThePopUpShows) {
    // Set before the page opens, so it is offline from its first frame.
    Application::setInternetReachability(Reachability::NotReachable);
    opening(3);
    // The button is fetched while its parent is still inactive, which find does not return. The
    // same pointer then serves for both clicks.
    Button* start = obj("Splash/NoNetwork/StartButton")->getComponent<Button>();
    EXPECT_FALSE(eng().find("Splash/NoNetwork"));
    start->click();  // hidden and without its handler yet: nothing
    seconds(0.5);
    EXPECT_EQ(eng().activeSceneName(), "Splash");
    // About 8.5 seconds in total, past the point where an online page would have left by itself.
    seconds(5);
    ASSERT_NE(eng().find("Splash/NoNetwork"), nullptr);
    EXPECT_EQ(eng().activeSceneName(), "Splash") << "it waits for the player";
    ASSERT_TRUE(start->click());
    frames(3);
    EXPECT_EQ(eng().activeSceneName(), "MainMenu");
}

// The three openings share one store. With the switch at 0 no advert is asked for and the right to
// it is not used up; the next opening with 1 asks for it and stores that; the last one finds it
// stored.
TEST_F(Splash, TheStartUpAdvertIsAskedForOnceWhileTheSwitchIsOn) {
    struct Opening {
        int startApp;
        bool advert;
    } openings[] = {{0, false}, {1, true}, {1, false}};
    for (const Opening& o : openings) {
        SCOPED_TRACE(o.startApp);
        remoteSwitch(o.startApp);
        // A new capture per opening, so the counts below do not include lines from the one before.
        LogCapture log;
        opening(7.5);
        EXPECT_EQ(eng().activeSceneName(), "MainMenu");
        EXPECT_EQ(log.count("show ads1: 0") > 0, o.advert);
        // This line appears once in every opening without the advert, including the very first.
        EXPECT_EQ(log.count("Second_open"), o.advert ? 0 : 1);
    }
    EXPECT_EQ(get(progress::kStartupAdShown), 1);
}

// The page's method is called directly. It writes 30 into both the unlocked and the current level.
TEST_F(Splash, HackOpensEveryLevel) {
    opening(0.1);
    eng().find("Splash")->getComponent<splPageControl>()->hack();
    EXPECT_EQ(get(progress::kUnlockedLevels), 30);
    EXPECT_EQ(get(progress::kCurrentLevel), 30);
}

TEST_F(Splash, ConsentShowsUntilThePlayerAgrees) {
    struct Case {
        bool agreedBefore;
        const char* press;  // nullptr: nothing to press
        int storedAfter;
    } cases[] = {{false, "No", 0}, {false, "Yes", 1}, {true, nullptr, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press ? c.press : "agreed before");
        // Each case starts from an empty store, otherwise the Yes of one case would answer the
        // next.
        Store::instance().resetForTests();
        if (c.agreedBefore) set(progress::kIsFirstTime, 1);
        ASSERT_TRUE(eng().scenes().openScene("Consent"));
        frames(1);
        if (c.press) {
            ASSERT_NE(eng().find("Consent/Dialog"), nullptr);
            // Reading the privacy page must not count as an answer: the dialog stays and one of
            // the two buttons is still needed.
            ASSERT_TRUE(eng().find("Consent/Dialog/Privacy")->getComponent<Button>()->click());
            EXPECT_EQ(Application::openedUrls().back(), "https://voltarine.example/privacy");
            EXPECT_EQ(eng().activeSceneName(), "Consent") << "the dialog stays";
            ASSERT_TRUE(eng().find(std::string("Consent/Dialog/") + c.press)->getComponent<Button>()->click());
        }
        frames(2);
        // All three cases end in the menu. No lets the player in as well but leaves the flag at 0,
        // while an earlier consent passes through without a press.
        EXPECT_EQ(eng().activeSceneName(), "MainMenu");
        EXPECT_EQ(get(progress::kIsFirstTime), c.storedAfter);
    }
}

// Return alone presses a screen's first button: on the consent page that is
// "I agree", the main action, not a policy link.
TEST_F(Splash, ReturnOnTheConsentPageAgrees) {
    ASSERT_TRUE(eng().scenes().openScene("Consent"));
    frames(1);
    KeyboardControls keys;
    keys.keyDown("Return");
    frames(1);
    keys.keyUp("Return");
    frames(2);
    EXPECT_TRUE(Application::openedUrls().empty());
    EXPECT_EQ(eng().activeSceneName(), "MainMenu");
    EXPECT_EQ(get(progress::kIsFirstTime), 1);
    KeyboardControls::resetForTests();
}
