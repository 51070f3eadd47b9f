// The interface controller: points, the end of a level and its race, the
// level unlock, pause and sounds, and the scene hand-overs.
#include <gmock/gmock.h>

#include "GameTestSupport.h"
#include "platform/Trace.h"
#include "platform/harness/InputPort.h"
#include "platform/audio/AudioSource.h"

using namespace engine;
using game_tests::GameTest;
using ::testing::Contains;

namespace {

// The win comes on a delay that starts when the total first reaches pointsToWin, and this test
// pins that delay between 3.4 and 3.6 s. Points earned during the wait still count, but they do
// not push the win back.
TEST_F(GameTest, UIManagerKillShowsPointsAndWinsThreeAndAHalfSecondsAfterTheLimit) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    int limit = gm->levelStats->pointsToWin;
    // Stops 30 points short of the limit, so the next kill is the one that reaches it.
    ui->AddToReward(limit - 30);
    // Longer than the reward text stays up (between 1.4 and 1.6 s, as checked below), so the first
    // kill's text does not overlap the second's.
    seconds(2);
    ui->AddToReward(30);
    EXPECT_TRUE(shown("HUD/RewardText"));
    EXPECT_EQ(obj("HUD/RewardText")->getComponent<Text>()->text, "+ 30");
    seconds(1.4);
    EXPECT_TRUE(shown("HUD/RewardText"));
    seconds(0.2);
    EXPECT_FALSE(shown("HUD/RewardText"));
    ui->AddToReward(10);  // past the limit: one more win scheduled
    // 1.4 + 0.2 + 1.8 = 3.4 s since the limit was reached, so no win yet; the next 0.2 s crosses
    // 3.5.
    seconds(1.8);
    EXPECT_FALSE(shown("Canvas1/WinDialouge"));
    seconds(0.2);
    EXPECT_TRUE(shown("Canvas1/WinDialouge"));
    EXPECT_EQ(Time::timeScale(), 0);
    EXPECT_EQ(get(progress::kLevelPoints), limit + 10);
    EXPECT_EQ(analytics->names(), std::vector<std::string>{"Win_level_4"});
    // The extra 10 points came 1.6 s after the limit, so their win would be due about 5.1 s after
    // it. The first win has stopped scaled time by then, and a second event in the analytics would
    // show that it fired anyway.
    seconds(5);  // the later win never fires at time scale 0
    EXPECT_EQ(analytics->names().size(), 1u);
}

// The "+ " is a fixed prefix and the number brings its own sign, so a loss of 10 reads "+ -10".
// The total is a plain sum: 25 - 10 = 15.
TEST_F(GameTest, UIManagerNegativeKillShowsPlusBlankMinus) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    ui->AddToReward(25);
    ui->AddToReward(-10);
    EXPECT_EQ(obj("HUD/RewardText")->getComponent<Text>()->text, "+ -10");
    EXPECT_EQ(ui->currentPoints, 15);
}

// A won level as the trace tells it: the level, the points, the win screen,
// the analytics event and the stored points.
TEST_F(GameTest, UIManagerTraceShowsTheLevelPointsScreensAndAnalytics) {
    std::vector<nlohmann::json> records;
    // The sink writes into the local records by reference, so it has to be removed before this
    // test returns.
    int sink = Trace::addSink([&](const nlohmann::json& r) { records.push_back(r); });
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    ui->AddToReward(gm->levelStats->pointsToWin);
    seconds(4);
    Trace::removeSink(sink);
    auto has = [&](const std::string& type, const std::string& key, const nlohmann::json& value) {
        // contains is asked before the key is read because operator[] on a non-const json would
        // add the missing key to the record.
        for (auto& r : records)
            if (r["type"] == type && r.contains(key) && r[key] == value) return true;
        return false;
    };
    // The trace carries the stored level index, counted from 0, while the analytics event carries
    // the number counted from 1: index 3 gives Win_level_4.
    EXPECT_TRUE(has("level", "index", 3));
    EXPECT_TRUE(has("points", "total", gm->levelStats->pointsToWin));
    EXPECT_TRUE(has("screen", "name", "WinDialouge"));
    EXPECT_TRUE(has("analytics", "event", "Win_level_4"));
    EXPECT_TRUE(has("store", "key", "LevelPoints"));
}

// One race between reaching the points, dying and running out of time. Both moments count back
// from the end of the level, so the larger number happens first.
struct RaceCase {
    const char* name;
    double pointsAt;  // seconds before the end of the level time the points are reached (< 0: never)
    double deathAt;   // seconds before the end the player dies (< 0: never)
    bool won;
    // GoogleTest finds this overload by argument-dependent lookup and prints the case in words
    // when it fails, instead of as raw bytes.
    friend void PrintTo(const RaceCase& c, std::ostream* os) {
        auto when = [os](const char* what, double left) {
            *os << what;
            if (left < 0) *os << " never";
            else *os << " " << left << " s before the end";
        };
        when("points", c.pointsAt);
        when(", death", c.deathAt);
        *os << " -> " << (c.won ? "won" : "lost");
    }
};

class EndRace : public GameTest, public ::testing::WithParamInterface<RaceCase> {};

TEST_P(EndRace, FirstToTheGameOverScreenWins) {
    const RaceCase& c = GetParam();
    set(progress::kCurrentLevel, 3);
    set(progress::kUnlockedLevels, 3);
    openGamePlay();
    frames(1);
    float total = gm->timerRef->timeLeft;
    double t = 0;
    // Turns "seconds before the end" into a wait from the current moment. t holds the time already
    // played, so calls must come with falling values of left; a rising one would ask for a
    // negative wait.
    auto runTo = [&](double left) {
        double until = total - left;
        seconds(until - t);
        t = until;
    };
    std::vector<std::pair<double, int>> events;
    if (c.pointsAt >= 0) events.push_back({c.pointsAt, 0});
    if (c.deathAt >= 0) events.push_back({c.deathAt, 1});
    // Largest time left first, which is the order in which the events happen and the order runTo
    // needs.
    std::sort(events.begin(), events.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (auto& [left, kind] : events) {
        runTo(left);
        // Kind 0 reaches the points in a single kill; kind 1 takes one more than the remaining
        // health, leaving it at -1.
        if (kind == 0) ui->AddToReward(gm->levelStats->pointsToWin);
        else gm->ReducePlayerHealth(gm->playerHealth + 1);
    }
    // Plays on to 5 s past the end of the level time, so that a win or loss still pending at the
    // end has had time to show. Both screens are then checked, since exactly one may appear.
    seconds(total - t + 5);
    EXPECT_EQ(shown("Canvas1/WinDialouge"), c.won);
    EXPECT_EQ(shown("Canvas1/LoseDialouge"), !c.won);
    EXPECT_EQ(get(progress::kUnlockedLevels) == 4, c.won);
}

// The 3.5 s win delay decides these cases. Points at 10 s left win at 6.5, but points at 3 s left
// would win 0.5 s after time is up. Points at 20 s left win at 16.5: a death at 19.5 gets its lose
// screen in before that, a death at 17.5 does not.
INSTANTIATE_TEST_SUITE_P(UIManager, EndRace,
                         ::testing::Values(RaceCase{"WinInTime", 10, -1, true},
                                           RaceCase{"TimeUpBeatsALateWin", 3, -1, false},
                                           RaceCase{"DeathBeatsALaterWin", 20, 19.5, false},
                                           RaceCase{"WinBeatsALaterDeath", 20, 17.5, true},
                                           RaceCase{"TimeUpBeatsALateDeath", -1, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct UnlockCase {
    const char* name;
    int current, unlocked, freeMode;
    int unlockedAfter;
    bool nextShown;
    friend void PrintTo(const UnlockCase& c, std::ostream* os) {
        *os << "CurrentLevel " << c.current << ", UnlockedLevels " << c.unlocked << ", FreeMode " << c.freeMode
            << " -> UnlockedLevels " << c.unlockedAfter << (c.nextShown ? ", next shown" : ", no next");
    }
};

class Unlock : public GameTest, public ::testing::WithParamInterface<UnlockCase> {};

// Calls GameOverUI directly, so the win delay plays no part. The level's 80 points are added to
// the 120 already stored rather than replacing them.
TEST_P(Unlock, WinningUnlocksOnlyTheNextOfTheHighest) {
    const UnlockCase& c = GetParam();
    set(progress::kCurrentLevel, c.current);
    set(progress::kUnlockedLevels, c.unlocked);
    set(progress::kFreeMode, c.freeMode);
    set(progress::kLevelPoints, 120);
    openGamePlay();
    frames(1);
    ui->AddToReward(80);
    ui->GameOverUI(true);
    EXPECT_EQ(get(progress::kUnlockedLevels), c.unlockedAfter);
    EXPECT_EQ(shown("Canvas1/WinDialouge/NextButton"), c.nextShown);
    EXPECT_EQ(get(progress::kLevelPoints), 200);
}

// Unlocking moves on only when the level won is the highest one open: 3 of 3 gives 4, while 3 of 7
// stays 7 and still offers the next level. Level 29 is the last, so it unlocks nothing and hides
// the button, in free mode too.
INSTANTIATE_TEST_SUITE_P(UIManager, Unlock,
                         ::testing::Values(UnlockCase{"Highest", 3, 3, 0, 4, true},
                                           UnlockCase{"Older", 3, 7, 0, 7, true},
                                           UnlockCase{"Fifth", 4, 4, 0, 5, true},
                                           UnlockCase{"LastMission", 29, 29, 0, 29, false},
                                           UnlockCase{"FreeModeReadsCurrentLevel", 3, 3, 1, 4, true},
                                           UnlockCase{"FreeModeOnLastMission", 29, 30, 1, 30, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameTest, UIManagerPauseMutesAndHoldsAndResumeUndoes) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    auto* music = obj("Music")->getComponent<AudioSource>();
    auto* robotSound = obj("Players/Robot")->getComponent<AudioSource>();
    ui->Pause();
    EXPECT_TRUE(shown("Canvas1/PauseDialouge"));
    EXPECT_EQ(Time::timeScale(), 0);
    EXPECT_TRUE(music->mute);
    EXPECT_TRUE(robotSound->mute);
    ui->Resume();
    EXPECT_FALSE(shown("Canvas1/PauseDialouge"));
    EXPECT_EQ(Time::timeScale(), 1);
    EXPECT_FALSE(music->mute);
    EXPECT_FALSE(robotSound->mute);
}

// Pausing after death, before any frame has run, still mutes the music but leaves the robot's own
// source alone.
TEST_F(GameTest, UIManagerPauseAfterDeathLeavesThePlayersSounds) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    gm->ReducePlayerHealth(gm->playerHealth + 1);
    ui->Pause();
    EXPECT_TRUE(obj("Music")->getComponent<AudioSource>()->mute);
    EXPECT_FALSE(obj("Players/Robot")->getComponent<AudioSource>()->mute);
}

TEST_F(GameTest, UIManagerButtonsHandTheSceneOver) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    // Next level: stored + 1, reload behind the loading panel.
    ui->GameOverUI(true);
    // Moves the stored index from 3 to 4, which analytics reports counted from 1 as Start_Level_5.
    ui->NextLevel();
    EXPECT_EQ(get(progress::kCurrentLevel), 4);
    EXPECT_TRUE(shown("Canvas1/LoadingDialouge"));
    EXPECT_THAT(analytics->names(), Contains("Start_Level_5"));
    // The reloaded scene has the same name, so a changed UIManager::instance is what tells that
    // the reload happened. The old ui is only compared from here on, not used. The 30 frames keep
    // a failed load from looping forever.
    for (int i = 0; i < 30 && eng().activeSceneName() == "GamePlay" && UIManager::instance == ui; ++i) frames(1);
    ASSERT_NE(UIManager::instance, nullptr);
    ASSERT_NE(UIManager::instance, ui);
    EXPECT_EQ(Time::timeScale(), 1);  // every load of the gameplay scene resumes time
    frames(1);
    EXPECT_EQ(GameManager::instance->levelNo, 4);

    // Menu from the pause screen: to the main menu, time left as it was.
    UIManager::instance->Pause();
    UIManager::instance->Menu();
    for (int i = 0; i < 30 && eng().activeSceneName() == "GamePlay"; ++i) frames(1);
    EXPECT_EQ(eng().activeSceneName(), "MainMenu");
    // Leaving gameplay must clear both instances, or the menu would be left with pointers into a
    // scene that is gone.
    EXPECT_EQ(UIManager::instance, nullptr);
    EXPECT_EQ(GameManager::instance, nullptr);
}

TEST_F(GameTest, UIManagerAdvertsAtTheTurnsOfPlay) {
    makeAdManager();
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    seconds(6.5);  // the first interstitial has loaded
    ASSERT_TRUE(ads->isInterstitialReady());
    ui->Pause();
    frames(1);
    EXPECT_TRUE(ads->advertShowing());
    // The position also becomes the ending of the analytics event checked below, so the two
    // spellings have to agree.
    EXPECT_EQ(AdManager::forceAdsPosition, "Pasue");
    // Taken while the advert is up, to show that even the unscaled game clock stands still behind
    // it; the advert's own 2 s run on real time.
    double gameClock = Time::unscaledTime();
    seconds(1);
    EXPECT_TRUE(ads->advertShowing());
    EXPECT_EQ(Time::unscaledTime(), gameClock);  // the game does not advance behind the advert
    seconds(1.1);  // it closes itself after 2 s of real time
    EXPECT_FALSE(ads->advertShowing());
    EXPECT_FALSE(eng().applicationPaused());
    EXPECT_THAT(analytics->names(), Contains("InterAdsSucess2_Pasue"));
    ui->Resume();
    seconds(1.5);  // next one loaded
    ui->GameOverUI(false);
    EXPECT_EQ(AdManager::forceAdsPosition, "game_over");
}

}  // namespace

TEST_F(GameTest, UIManagerThePhoneTakingTheGameAwayInPlayLeavesThePauseDialogToComeBackTo) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    ui->Skip_Logic();
    frames(1);
    // Sends the event through the harness's input port, as an outside driver would, and returns
    // the result so the caller can check that it was accepted.
    auto give = [](harness::InputEvent::Kind kind, const char* what) {
        harness::InputEvent e;
        e.kind = kind;
        e.target = what;
        return harness::giveInput(e).result;
    };
    using K = harness::InputEvent::Kind;
    // An advert pausing the app is no reason for the dialog.
    eng().setApplicationPaused(true);
    eng().setApplicationPaused(false);
    EXPECT_FALSE(shown("Canvas1/PauseDialouge"));
    struct Case {
        const char* name;
        K kind;
        const char *away, *back;
    } cases[] = {{"to the background", K::App, "background", "foreground"}, {"focus lost", K::Focus, "lost", "gained"}};
    // Both rounds share one scene, so each ends with Resume; otherwise the dialog left open by the
    // first would satisfy the second's checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(give(c.kind, c.away), harness::InputResult::Ok);
        frames(1);
        EXPECT_TRUE(shown("Canvas1/PauseDialouge"));
        EXPECT_EQ(Time::timeScale(), 0);
        ASSERT_EQ(give(c.kind, c.back), harness::InputResult::Ok);
        // Coming back lifts the application's pause but not the game's: the dialog stays and the
        // time scale remains 0 until Resume.
        frames(2);
        EXPECT_FALSE(eng().applicationPaused());
        EXPECT_TRUE(shown("Canvas1/PauseDialouge"));  // play waits for the player
        EXPECT_EQ(Time::timeScale(), 0);
        ui->Resume();
    }
}
