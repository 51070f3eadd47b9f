// The test advert as a screen of the window: "Test advert", its countdown in
// real time while the game stands still, the close button that only appears
// at the end, the reward only for a full watch, and touches kept from the game.
#include <gmock/gmock.h>

#include "GameTestSupport.h"
#include "platform/Trace.h"
#include "platform/input/PointerInput.h"
#include "platform/input/WidgetDriver.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Canvas.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Toast.h"
#include "platform/window/KeyboardControls.h"

using namespace engine;
using game_tests::GameTest;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

class AdvertScreen : public GameTest {
protected:
    void start(bool window = true) {
        ads->forceWindowMode(window);
        manager = eng().createObject("AdManager")->addComponent<AdManager>();
        frames(1);
    }
    std::string textAt(const std::string& path) {
        GameObject* go = drive().findAny(path);
        Text* t = go ? go->getComponent<Text>() : nullptr;
        return t ? t->text : "<none>";
    }
    // A game button filling the screen, under where the advert will be.
    Button* gameButton() {
        GameObject* root = eng().createObject("Game");
        root->addComponent<RectTransform>();
        root->addComponent<Canvas>();
        GameObject* fire = eng().createObject("Fire", &root->transform());
        auto* rt = fire->addComponent<RectTransform>();
        rt->anchorMin = {0, 0};
        rt->anchorMax = {1, 1};
        rt->sizeDelta = {0, 0};
        fire->addComponent<Image>();
        return fire->addComponent<Button>();
    }
    AdManager* manager = nullptr;
    WidgetDriver drive() { return WidgetDriver(eng()); }
};

TEST_F(AdvertScreen, RewardedCountsDownInRealTimeAndRewardsOnlyWhenClosedAfterItsEnd) {
    start();
    Button* fire = gameButton();
    int fired = 0;
    fire->addListener([&] { ++fired; });
    seconds(1);
    ASSERT_TRUE(manager->IsReady());
    int runs = 0;
    manager->ShowRewardVideo([&] { ++runs; }, "full_energy");
    frames(2);
    ASSERT_TRUE(ads->advertShowing());
    EXPECT_TRUE(eng().applicationPaused());
    EXPECT_EQ(textAt("TestAdvert/Title"), "Test advert");
    EXPECT_EQ(textAt("TestAdvert/Countdown"), "5");
    EXPECT_FALSE(Toast::visible());  // the screen says it; no toast on top

    double gameTime = Time::time();
    std::vector<std::string> counts;
    for (int i = 0; i < 4; ++i) {
        seconds(1);
        counts.push_back(textAt("TestAdvert/Countdown"));
        // Not usable before the end, and the game's button is out of reach.
        EXPECT_THAT(drive().canPress("TestAdvert/Close").error, HasSubstr("hidden (object 'Close' is inactive)"));
        EXPECT_THAT(drive().canPress("Game/Fire").error, HasSubstr("covered by 'TestAdvert/Background'"));
    }
    EXPECT_THAT(counts, ElementsAre("4", "3", "2", "1"));
    EXPECT_DOUBLE_EQ(Time::time(), gameTime);
    PointerInput::down(0, {640, 360});
    PointerInput::up(0, {640, 360});
    frames(1);
    EXPECT_EQ(fired, 0);

    // The end: the close button appears, and the advert waits for it.
    seconds(3);
    EXPECT_TRUE(ads->advertShowing());
    EXPECT_TRUE(ads->advertWatched());
    EXPECT_EQ(textAt("TestAdvert/Countdown"), "");
    EXPECT_EQ(runs, 0);
    EXPECT_DOUBLE_EQ(Time::time(), gameTime);
    ASSERT_TRUE(drive().click("TestAdvert/Close"));
    seconds(0.5);
    EXPECT_FALSE(ads->advertShowing());
    EXPECT_FALSE(eng().applicationPaused());
    EXPECT_EQ(drive().findAny("TestAdvert"), nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_THAT(analytics->names(), ElementsAre("RewardAdsSucess_"));
    EXPECT_GT(Time::time(), gameTime);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(drive().click("Game/Fire"));  // the game has its touches back
    EXPECT_EQ(fired, 1);
}

TEST_F(AdvertScreen, RewardedClosedBeforeItsEndGrantsNothing) {
    start();
    seconds(1);
    int runs = 0, granted = 0;
    int sink = Trace::addSink([&](const nlohmann::json& r) {
        if (r["type"] == "service" && r["op"] == "rewardedGranted") ++granted;
    });
    manager->ShowRewardVideo([&] { ++runs; }, "unlock_skin");
    seconds(2);
    ASSERT_TRUE(ads->advertShowing());
    EXPECT_FALSE(ads->advertWatched());
    ads->close();
    seconds(1);
    Trace::removeSink(sink);
    EXPECT_FALSE(ads->advertShowing());
    EXPECT_FALSE(eng().applicationPaused());
    EXPECT_EQ(drive().findAny("TestAdvert"), nullptr);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(granted, 0);
    EXPECT_THAT(analytics->names(), Not(Contains("RewardAdsSucess_")));
    seconds(1);
    EXPECT_TRUE(manager->IsReady());  // the next video comes as after a full one
}

TEST_F(AdvertScreen, InterstitialWaitsForItsCloseButtonThenReportsAsBefore) {
    start();
    seconds(6.2);
    ASSERT_TRUE(manager->IsReadySkip());
    LogCapture log;
    manager->ShowAdUnit("Selevt_level");
    seconds(8);  // long past the headless 2 s: still up
    EXPECT_TRUE(ads->advertShowing());
    EXPECT_TRUE(log.contains("Force_ads Succeeded"));
    EXPECT_THAT(analytics->names(), ElementsAre("InterAdsSucceeded_"));  // the closing ones wait
    ASSERT_TRUE(drive().click("TestAdvert/Close"));
    seconds(0.5);
    EXPECT_FALSE(ads->advertShowing());
    EXPECT_THAT(analytics->names(), ElementsAre("InterAdsSucceeded_", "InterAdsSucess_", "InterAdsSucess2_Selevt_level"));
    seconds(1.1);
    EXPECT_TRUE(manager->IsReadySkip());
}

// Escape, as a phone's back button and a pad's B, closes the advert once its
// close button is there, and only then (a video is watched to its end).
TEST_F(AdvertScreen, EscapeClosesItOnlyOnceItsCloseButtonIsThere) {
    start();
    seconds(1);
    int runs = 0;
    manager->ShowRewardVideo([&] { ++runs; }, "full_energy");
    frames(2);
    ASSERT_TRUE(ads->advertShowing());
    KeyboardControls keys;
    auto escape = [&] {
        keys.keyDown("Escape");
        frames(1);
        keys.keyUp("Escape");
        frames(1);
    };
    seconds(2);
    escape();
    EXPECT_TRUE(ads->advertShowing());
    seconds(3.5);
    ASSERT_EQ(textAt("TestAdvert/Countdown"), "");
    escape();
    seconds(0.5);
    EXPECT_FALSE(ads->advertShowing());
    EXPECT_EQ(runs, 1);
    KeyboardControls::resetForTests();
}

TEST_F(AdvertScreen, HeadlessHasNoScreenAndClosesItselfAfterTwoSeconds) {
    start(false);
    seconds(1);
    int runs = 0;
    manager->ShowRewardVideo([&] { ++runs; }, "full_energy");
    frames(2);
    ASSERT_TRUE(ads->advertShowing());
    EXPECT_EQ(drive().findAny("TestAdvert"), nullptr);
    EXPECT_EQ(Toast::text(), "Test advert");
    seconds(2.5);
    EXPECT_FALSE(ads->advertShowing());
    EXPECT_EQ(runs, 1);
}

}  // namespace
