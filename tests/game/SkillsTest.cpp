// Skill unlocks, energy refills, the story hooks and the control sets.
#include <gmock/gmock.h>

#include "GameTestSupport.h"
#include "platform/widgets/Image.h"

using namespace engine;
using game_tests::GameTest;
using ::testing::Contains;

namespace {

// Opens level 3 with an ad manager in place and drives the play interface by direct calls. The
// rewarded path has a fixed order: open a pop-up, which sets the time scale to 0, wait until a
// video is available, start it, then let it run out before checking the reward, the closed pop-up
// and the restored time scale. Other tests leave that path early or cover the control sets and the
// story, and the last one uses the plain fixture because it has to store a key before opening the
// scene.
class Skills : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        makeAdManager();
        set(progress::kCurrentLevel, 3);
        openGamePlay();
        frames(1);
    }
    // Waits for a rewarded video to be available, as the player would.
    void waitForRewarded() {
        // Bounded at 120 frames, so a network that has no video to offer fails the assertion below
        // instead of looping forever.
        for (int i = 0; i < 120 && !ads->isRewardedAvailable(); ++i) frames(1);
        ASSERT_TRUE(ads->isRewardedAvailable());
    }
    // Lets the advert play to its end and the reward step run.
    void watchToTheEnd() { seconds(2.5); }
};

TEST_F(Skills, LockedSkillOpensThePopUpAndTheVideoUnlocksIt) {
    ui->showPopUpUnlockSkill(1);
    EXPECT_TRUE(shown("Canvas1/PopupUnlockSkill"));
    EXPECT_EQ(obj("Canvas1/PopupUnlockSkill/SkillPicture")->getComponent<Image>()->sprite.name, "skill_1");
    // Opening the pop-up stores the skill's id. unlockNewSkill takes no argument, and it is skill
    // 1 that ends up unlocked while skill 2 stays locked.
    EXPECT_EQ(get(progress::kIdUnlock), 1);
    EXPECT_EQ(Time::timeScale(), 0);
    waitForRewarded();
    ui->unlockNewSkill();
    watchToTheEnd();
    EXPECT_EQ(get("UnlockSkill1"), 1);
    EXPECT_TRUE(progress::skillUnlocked(1));
    EXPECT_FALSE(progress::skillUnlocked(2));
    EXPECT_FALSE(shown("Canvas1/PopupUnlockSkill"));
    EXPECT_EQ(Time::timeScale(), 1);
    EXPECT_THAT(analytics->names(), Contains("RewardAdsSucess_"));
    EXPECT_EQ(AdManager::rewardAdsPosition, "unlock_skin");
}

TEST_F(Skills, ClosingThePopUpResumesAndStoresOnlyTheId) {
    ui->showPopUpUnlockSkill(2);
    ui->hidePopupUnlockSkill();
    EXPECT_FALSE(shown("Canvas1/PopupUnlockSkill"));
    EXPECT_EQ(Time::timeScale(), 1);
    EXPECT_EQ(get(progress::kIdUnlock), 2);
    // Checks that the key is absent, which is stricter than reading 0: closing the pop-up must not
    // write an unlock entry at all.
    EXPECT_FALSE(Store::instance().hasKey("UnlockSkill2"));
}

TEST_F(Skills, NoVideoReadyTellsThePlayerAndKeepsThePopUp) {
    // A fresh, offline network: nothing ever becomes available.
    auto offline = std::make_shared<TestAdNetwork>(TestAdNetwork::Failures{true, 0, 0});
    // Swapped in after SetUp has made the manager, which has to work with the new network from
    // here on.
    Services::setAds(offline);
    ui->showPopUpUnlockSkill(0);
    ui->unlockNewSkill();
    // Longer than the 2.5 seconds watchToTheEnd allows, so a video played by mistake would have
    // had time to unlock the skill.
    seconds(3);
    EXPECT_TRUE(shown("Canvas1/PopupUnlockSkill"));
    EXPECT_EQ(Time::timeScale(), 0);
    EXPECT_FALSE(progress::skillUnlocked(0));
    EXPECT_EQ(android->toastsShown(), std::vector<std::string>{"No Internet Connection"});
    ASSERT_FALSE(analytics->events.empty());
    EXPECT_EQ(analytics->events.back().name, "RewardAdsNotReady");
    EXPECT_EQ(analytics->events.back().params, (AnalyticsParams{{"unlock_skin", 0}}));
}

TEST_F(Skills, EnergyRefillSetsTheBarFullAndHidesTheHint) {
    EXPECT_FLOAT_EQ(ui->powerBar->maxValue(), 20);
    EXPECT_FLOAT_EQ(ui->powerBar->value(), 20);
    // The bar starts at 20 of 20, so it is emptied and the hint switched on first; otherwise the
    // checks after the advert would hold without a refill.
    ui->powerBar->setValue(0);
    ui->taptap->setActive(true);
    ui->showPopUpAds();
    EXPECT_EQ(Time::timeScale(), 0);
    EXPECT_TRUE(shown("Canvas1/PopupAds"));
    waitForRewarded();
    ui->AdsFullEnergy();
    watchToTheEnd();
    EXPECT_FLOAT_EQ(ui->powerBar->value(), 20);
    EXPECT_FALSE(shown("Canvas/Taptap"));
    EXPECT_FALSE(shown("Canvas1/PopupAds"));
    EXPECT_EQ(Time::timeScale(), 1);
}

TEST_F(Skills, ControlSetsAndJoystickGraphic) {
    ui->DisableAllControls();
    EXPECT_FALSE(shown("Canvas/PlayerControls/RobotControls"));
    EXPECT_FALSE(shown("Canvas/CrocControls"));
    ui->EnableCrocControls();
    EXPECT_TRUE(shown("Canvas/CrocControls"));
    EXPECT_FALSE(shown("Canvas/PlayerControls/RobotControls"));
    ui->EnableRobotControls();
    EXPECT_TRUE(shown("Canvas/PlayerControls/RobotControls"));
    auto* img = obj("Canvas/PlayerControls/JoyStick")->getComponent<Image>();
    ui->DeActivateJoystick();
    // Deactivating switches off the joystick's image and leaves its object active, which is why
    // the object still counts as shown.
    EXPECT_FALSE(img->enabled());
    EXPECT_TRUE(shown("Canvas/PlayerControls/JoyStick"));
    ui->ActivateJoystick();
    EXPECT_TRUE(img->enabled());
}

TEST_F(Skills, SkipStopsTheStoryAndItsFades) {
    // A fade of 5 seconds cannot finish by itself here, since no frame runs before the count is
    // checked. Zero fades afterwards means that the skip stopped it.
    Services::fader().fade(1, 0, 5);
    ASSERT_EQ(Services::fader().runningFades(), 1);
    ui->Skip_Logic();
    EXPECT_EQ(Services::fader().runningFades(), 0);
    EXPECT_TRUE(obj("Canvas1/Story/StoryAudio")->getComponent<AudioSource>()->mute);
    EXPECT_FALSE(shown("Canvas1/Story/StoryAnim1"));
    EXPECT_FALSE(shown("Canvas1/Story/StoryAnim2"));
}

TEST_F(GameTest, SkillsSkipButtonOnlyWhenStored) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    EXPECT_FALSE(shown("Canvas1/Story/SkipButton"));
    set(progress::kSkip, 1);
    // Opened again after the key is stored, so the new scene starts with the key set and shows the
    // button.
    openGamePlay();
    frames(1);
    EXPECT_TRUE(shown("Canvas1/Story/SkipButton"));
}

}  // namespace
