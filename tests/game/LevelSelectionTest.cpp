// The level selection screen on its real scene: which levels open, the
// pages, and what choosing a level, free mode or back stores and loads.
#include <filesystem>
#include <optional>

#include <gmock/gmock.h>

#include "GameTestSupport.h"
#include "frontend/LevelSelection.h"
#include "platform/Application.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Toast.h"

using namespace engine;
using game_tests::GameTest;

namespace {

// Fixture that opens the real scene and works it through button presses or direct calls. The
// ASSERTs inside open() leave only that helper, not the test that called it.
class Levels : public GameTest {
protected:
    // Opens the screen with "UnlockedLevels" stored (or absent when `unlocked` is empty).
    void open(std::optional<int> unlocked) {
        // An empty value writes nothing, so a number stored earlier in the same test would still
        // count.
        if (unlocked) set(progress::kUnlockedLevels, *unlocked);
        makeAdManager();
        ASSERT_TRUE(eng().scenes().openScene("LevelSelection"));
        frames(1);
        screen = obj("LevelSelection")->getComponent<LevelSelection>();
        ASSERT_NE(screen, nullptr);
    }
    int openLevels() const {
        int n = 0;
        // Each interactable button adds 1, on hidden pages too, so the sum covers all three pages.
        for (auto& b : screen->levelBtns) n += b->getComponent<Button>()->interactable;
        return n;
    }
    std::vector<bool> pages() const {
        // In page order, so {true, false, false} means that only the first page shows.
        return {screen->firstTenLevels->activeSelf(), screen->SecondTenLevels->activeSelf(),
                screen->lastTenLevels->activeSelf()};
    }
    bool press(const std::string& path) {
        GameObject* g = obj("LevelSelection/" + path);
        // A missing or hidden object gives false before any click, so a test can also prove that a
        // button is out of reach. An object that is found must carry a Button.
        return g && g->activeInHierarchy() && g->getComponent<Button>()->click();
    }
    // Points into the open scene. After a test opens the scene again by itself, it must fetch this
    // pointer anew.
    LevelSelection* screen = nullptr;
};

}  // namespace

TEST_F(Levels, TheStoredProgressOpensItsLevels) {
    // The stored number is the zero-based index of the last open level: 5 opens six and 29 opens
    // all thirty. 30 opens no more levels but turns the badge on, -1 opens none, and an absent key
    // opens the first.
    struct Case {
        std::optional<int> unlocked;
        int open;
        bool allOpenBadge;
    } cases[] = {{std::nullopt, 1, false}, {5, 6, false}, {29, 30, false}, {30, 30, true}, {-1, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unlocked ? std::to_string(*c.unlocked) : "absent");
        // Emptied for each case, so that "absent" holds whatever ran before it.
        Store::instance().resetForTests();
        // A value other than -1, so the check below proves that opening the screen set it.
        Screen::setSleepTimeout(0);
        open(c.unlocked);
        ASSERT_EQ(screen->levelBtns.size(), 30u);
        EXPECT_EQ(openLevels(), c.open);
        // The count alone doesn't say which cards are open, so the last expected one is checked
        // too. With 0 open, the index would wrap round to a huge size_t.
        if (c.open > 0) {
            EXPECT_TRUE(screen->levelBtns[size_t(c.open - 1)]->getComponent<Button>()->interactable);
        }
        EXPECT_EQ(screen->_freemode->activeSelf(), c.allOpenBadge);
        EXPECT_EQ(pages(), (std::vector<bool>{true, false, false}));
        EXPECT_EQ(Screen::sleepTimeout(), -1);
    }
}

TEST_F(Levels, ArrowsShowExactlyOnePage) {
    open(29);
    // The steps run on one screen, each starting from the page the last one left. RightArrow(i)
    // shows page i + 1 and LeftArrow(i) shows page i; right 3 and left 0 have no such page and
    // leave the current one showing.
    struct Step {
        bool right;
        int index;
        std::vector<bool> shown;
    } steps[] = {{true, 1, {false, true, false}}, {true, 2, {false, false, true}}, {true, 3, {false, false, true}},
                 {false, 2, {false, true, false}}, {false, 0, {false, true, false}}, {false, 1, {true, false, false}}};
    for (const Step& s : steps) {
        SCOPED_TRACE((s.right ? "right " : "left ") + std::to_string(s.index));
        if (s.right) screen->RightArrow(s.index);
        else screen->LeftArrow(s.index);
        EXPECT_EQ(pages(), s.shown);
    }
}

TEST_F(Levels, ChoosingALevelStoresItAndLoadsTheGameBehindTheBar) {
    open(29);
    ASSERT_TRUE(press("BtnMission"));
    EXPECT_FALSE(screen->btnMission->activeSelf());
    EXPECT_TRUE(screen->FreeMode->activeSelf());
    // The pages must be turned in order, because press() refuses a button whose page is hidden.
    ASSERT_TRUE(press("MissionPanel/Page1/Right"));
    ASSERT_TRUE(press("MissionPanel/Page2/Right"));
    ASSERT_TRUE(press("MissionPanel/Page3/Level30"));
    // Levels are stored from zero, so the card Level30 stores 29.
    EXPECT_EQ(get(progress::kCurrentLevel), 29);
    EXPECT_EQ(get(progress::kFreeMode), 0);
    EXPECT_FALSE(screen->FreeMode->activeSelf());
    EXPECT_TRUE(screen->LoadingDailog->gameObject().activeSelf());
    // No gameplay scene has run before in this run: the screen logs no event.
    for (auto& e : analytics->events) EXPECT_NE(e.name.rfind("Start_Level_", 0), 0u) << e.name;
    // The bar follows the load from the next physics step.
    float seen = 0;
    // The scene is asked for again after each frame, because once GamePlay is active the selection
    // screen and its filler must no longer be read. The highest fill is kept to show that the bar
    // moved at all.
    for (int i = 0; i < 10 && eng().activeSceneName() == "LevelSelection"; ++i) {
        frames(1);
        if (eng().activeSceneName() == "LevelSelection") seen = std::max(seen, screen->LoadingFiller->fillAmount());
    }
    EXPECT_GT(seen, 0.0f);
    EXPECT_EQ(eng().activeSceneName(), "GamePlay");
}

TEST_F(Levels, FreeModeKeepsTheLevelAndBackGoesToTheMenu) {
    set(progress::kCurrentLevel, 7);
    open(std::nullopt);
    ASSERT_FALSE(press("MissionPanel/Page1/Level2")) << "the mission panel is closed";
    ASSERT_TRUE(press("BtnFree"));
    frames(10);
    EXPECT_EQ(get(progress::kFreeMode), 1);
    EXPECT_EQ(get(progress::kCurrentLevel), 7);
    EXPECT_EQ(eng().activeSceneName(), "GamePlay");
    frames(1);
    // Free mode plays index 30, one past the thirty mission levels (0 to 29), while the stored
    // choice stays 7.
    EXPECT_EQ(GameManager::instance->levelNo, 30);

    ASSERT_TRUE(eng().scenes().openScene("LevelSelection"));
    frames(1);
    screen = obj("LevelSelection")->getComponent<LevelSelection>();
    ASSERT_TRUE(press("BackButton"));
    frames(10);
    EXPECT_EQ(eng().activeSceneName(), "MainMenu");
}

// A gameplay scene that cannot be read (a damaged install): the loading bar
// does not wait for ever; the screen comes back as it was before the choice
// and says that loading failed.
TEST_F(Levels, AGameThatFailsToLoadGivesTheScreenBack) {
    // The copy comes first, since it overwrites existing files and would restore the broken scene.
    // The engine is then started again on this folder so that it reads the damaged file.
    std::filesystem::copy(VT_SOURCE_DIR "/assets", assets_.path(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    assets_.write("scenes/GamePlay.json", "{");
    engine_.reset();
    startEngine(assets_.path());
    ASSERT_TRUE(eng().scenes().loadSceneList());
    open(29);
    ASSERT_TRUE(press("BtnMission"));
    ASSERT_TRUE(press("MissionPanel/Page1/Level3"));
    EXPECT_TRUE(screen->LoadingDailog->gameObject().activeSelf());
    frames(10);
    EXPECT_EQ(eng().activeSceneName(), "LevelSelection");
    EXPECT_FALSE(screen->LoadingDailog->gameObject().activeSelf());
    EXPECT_TRUE(screen->FreeMode->activeSelf()) << "the mission panel the level was chosen on";
    EXPECT_FALSE(screen->btnFree->activeSelf());
    EXPECT_TRUE(Toast::visible());
    EXPECT_EQ(Toast::text(), "Loading failed. Please try again.");
    // Free mode from the first state: its buttons come back.
    Toast::hide();
    ASSERT_TRUE(eng().scenes().openScene("LevelSelection"));
    frames(1);
    screen = obj("LevelSelection")->getComponent<LevelSelection>();
    ASSERT_TRUE(press("BtnFree"));
    frames(10);
    EXPECT_EQ(eng().activeSceneName(), "LevelSelection");
    EXPECT_TRUE(screen->btnFree->activeSelf());
    EXPECT_TRUE(screen->btnMission->activeSelf());
    EXPECT_FALSE(screen->FreeMode->activeSelf());
    // The toast was hidden before this second attempt, so one showing now comes from the free mode
    // failure.
    EXPECT_TRUE(Toast::visible());
    ASSERT_TRUE(press("BtnFree")) << "and can be tried again";
}

TEST_F(Levels, OpenCardsShowTheStarsTheirBestWinEarnedLockedCardsNone) {
    set("LevelStars0", 3);
    set("LevelStars1", 1);
    set("LevelStars2", 9);  // never written by the game: no stars
    set("LevelStars5", 2);  // a locked level shows its padlock alone
    // Opens cards 0 to 3, which leaves 4 and 5 locked.
    open(3);
    auto starsOf = [&](size_t card) { return screen->levelBtns[card]->transform().find("Stars"); };
    // Card 2 holds an out-of-range 9 and card 3 holds nothing: both show a row with no gold. Card
    // 5 has 2 stars stored but is locked, so its row stays hidden.
    const struct {
        size_t card;
        bool shown;
        int gold;
    } cases[] = {{0, true, 3}, {1, true, 1}, {2, true, 0}, {3, true, 0}, {4, false, 0}, {5, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.card + 1));
        Transform* stars = starsOf(c.card);
        ASSERT_NE(stars, nullptr);
        ASSERT_EQ(stars->childCount(), 3);
        EXPECT_EQ(stars->gameObject().activeSelf(), c.shown);
        // A hidden row's sprites don't matter.
        if (!c.shown) continue;
        // Gold fills from the left: with 1 gold, star 0 is full and stars 1 and 2 are empty.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(stars->child(k)->gameObject().getComponent<Image>()->sprite.name,
                      k < c.gold ? "star_full" : "star_empty");
    }
}
