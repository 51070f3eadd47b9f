// The main menu on its real scene: the cross-promotion switch, the time
// scale, the rating stars and the way on to level selection.
#include <filesystem>

#include <gmock/gmock.h>

#include "GameTestSupport.h"
#include "frontend/MainMenu.h"
#include "frontend/starControl.h"
#include "platform/Application.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Toast.h"
#include "platform/window/KeyboardControls.h"
#include "services/RemoteConfigControl.h"

using namespace engine;
using game_tests::GameTest;

namespace {

class Menu : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The list of opened addresses is shared by the whole process; the rating test relies on
        // it being empty at first.
        Application::resetForTests();
    }
    void open() {
        makeAdManager();
        ASSERT_TRUE(eng().scenes().openScene("MainMenu"));
        frames(1);
    }
    // False when the button is missing, hidden or refuses the click, so a passing press also shows
    // that the button was reachable. Paths start below "Menu".
    bool press(const std::string& path) {
        GameObject* g = obj("Menu/" + path);
        return g && g->activeInHierarchy() && g->getComponent<Button>()->click();
    }
    // Stars are named from 1 to 5. It reads each light's own switch, whether or not the popup
    // around it is showing.
    int lit() {
        int n = 0;
        for (int i = 1; i <= 5; ++i) n += obj("Menu/RatePopup/Star" + std::to_string(i) + "/Lit")->activeSelf();
        return n;
    }
};

}  // namespace

TEST_F(Menu, TheCrossPromotionEntryFollowsTheSwitchAsItWasAtTheStart) {
    for (int on : {0, 1}) {
        SCOPED_TRACE(on);
        GameObject* holder = eng().createObject("Remote");
        RemoteConfigControl* remote = holder->addComponent<RemoteConfigControl>();
        // open() loads a scene, and the holder has to outlive that load for the menu to find the
        // switch.
        eng().dontDestroyOnLoad(holder);
        // Set before the menu opens, because the value at that moment is the one that counts.
        remote->show_moregame = on;
        Time::setTimeScale(0);  // left from a paused level
        open();
        EXPECT_EQ(Time::timeScale(), 1);
        EXPECT_EQ(Screen::sleepTimeout(), -1);
        GameObject* entry = eng().find("Menu/MoreGames");
        // A null from find() is read as "not shown" throughout these tests.
        EXPECT_EQ(entry != nullptr, on == 1);
        remote->show_moregame = 1;  // turned on later in the visit: nothing changes
        frames(2);
        EXPECT_EQ(eng().find("Menu/MoreGames") != nullptr, on == 1);
        // The holder survives scene loads, so it is removed by hand; otherwise the second round
        // would run with two of them.
        eng().destroyImmediate(holder);
    }
}

TEST_F(Menu, StarsSendGoodRatingsToTheStoreAndKeepTheLastChoice) {
    open();
    ASSERT_TRUE(press("RateButton"));
    frames(1);
    EXPECT_EQ(lit(), 0);
    // Three stars keep the popup open and ask for feedback; four close it and open the store page.
    ASSERT_TRUE(press("RatePopup/Star3"));  // three stars
    EXPECT_EQ(lit(), 3);
    EXPECT_NE(eng().find("Menu/RatePopup/Feedback"), nullptr);
    EXPECT_NE(eng().find("Menu/RatePopup"), nullptr);
    EXPECT_TRUE(Application::openedUrls().empty());
    ASSERT_TRUE(press("RatePopup/Star4"));  // four stars
    EXPECT_EQ(eng().find("Menu/RatePopup"), nullptr) << "closed";
    // Comparing the whole list also proves that the page was opened exactly once.
    EXPECT_EQ(Application::openedUrls(), std::vector<std::string>{"market://details?id=com.studio.voltarine"});
    ASSERT_TRUE(press("RateButton"));
    frames(1);
    EXPECT_EQ(lit(), 4) << "reopened with the last choice";
    // The feedback shown for three stars must not come back with the popup after a choice of four.
    EXPECT_EQ(eng().find("Menu/RatePopup/Feedback"), nullptr);
}

TEST_F(Menu, QuitAsksFirstAndPlayLoadsLevelSelectionBehindTheBar) {
    set(progress::kShowBanner, 1);  // the stored switch: the banner may show
    open();
    ASSERT_TRUE(press("QuitButton"));
    ASSERT_TRUE(press("QuitPopup/No"));
    EXPECT_EQ(eng().find("Menu/QuitPopup"), nullptr);
    EXPECT_FALSE(eng().quitRequested());
    ASSERT_TRUE(press("PlayButton"));
    // Checked before another frame runs: the dialog and the banner must appear within the click
    // itself.
    EXPECT_NE(eng().find("Menu/LoadingDialog"), nullptr);
    EXPECT_TRUE(ads->bannerVisible());
    frames(10);
    EXPECT_EQ(eng().activeSceneName(), "LevelSelection");
    // Playing has left the menu, so it is opened again for the other answer.
    ASSERT_TRUE(eng().scenes().openScene("MainMenu"));
    frames(1);
    ASSERT_TRUE(press("QuitButton"));
    ASSERT_TRUE(press("QuitPopup/Yes"));
    // Quitting is only a request flag on the engine, which is why the test can go on to read it.
    EXPECT_TRUE(eng().quitRequested());
}

// A level selection that cannot be read: the menu comes back from its loading
// panel and says so, and PLAY can be tried again.
TEST_F(Menu, ALevelSelectionThatFailsToLoadGivesTheMenuBack) {
    std::filesystem::copy(VT_SOURCE_DIR "/assets", assets_.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    assets_.write("scenes/LevelSelection.json", "{");
    engine_.reset();
    startEngine(assets_.path());
    ASSERT_TRUE(eng().scenes().loadSceneList());
    open();
    ASSERT_TRUE(press("PlayButton"));
    frames(10);
    EXPECT_EQ(eng().activeSceneName(), "MainMenu");
    EXPECT_EQ(eng().find("Menu/LoadingDialog"), nullptr);
    EXPECT_EQ(Toast::text(), "Loading failed. Please try again.");
    EXPECT_TRUE(press("PlayButton"));
}

// Return alone presses a screen's first button: in the rating pop-up that is
// its close button, so Return dismisses it rather than rating one star.
TEST_F(Menu, ReturnInTheRatingPopUpClosesIt) {
    open();
    ASSERT_TRUE(press("RateButton"));
    frames(1);
    KeyboardControls keys;
    keys.keyDown("Return");
    frames(1);
    keys.keyUp("Return");
    frames(1);
    EXPECT_EQ(eng().find("Menu/RatePopup"), nullptr) << "closed";
    EXPECT_TRUE(Application::openedUrls().empty());
    ASSERT_TRUE(press("RateButton"));
    frames(1);
    EXPECT_EQ(lit(), 0) << "no star was given";
    KeyboardControls::resetForTests();
}
