// The gameplay manager and the level timer, through the real "GamePlay" scene.
#include <set>
#include <tuple>

#include <gmock/gmock.h>

#include "GameTestSupport.h"

using namespace engine;
using game_tests::GameTest;

namespace {

// One row of the level table: the stored keys and the level index that should become active.
// PrintTo is a friend so that GoogleTest finds it by argument type and prints a failed row as
// readable text.
struct LevelCase {
    const char* name;
    // Absence has its own range far below zero because -1 is itself tested as a stored value.
    int currentLevel;  // < -1000: absent
    int freeMode;
    int expectedLevel;  // -1: nothing starts
    // For {5, 1, 30} this prints "CurrentLevel 5, FreeMode 1 -> level 30".
    friend void PrintTo(const LevelCase& c, std::ostream* os) {
        *os << "CurrentLevel " << (c.currentLevel > -1000 ? std::to_string(c.currentLevel) : "absent") << ", FreeMode "
            << c.freeMode << " -> " << (c.expectedLevel >= 0 ? "level " + std::to_string(c.expectedLevel) : "no level");
    }
};

// GameTest is already a fixture, so only the parameter interface is added to it.
class LevelChoice : public GameTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(LevelChoice, StoredKeysPickTheLevelOrNothing) {
    const LevelCase& c = GetParam();
    // An absent level is left unwritten, which is not the same as storing 0, though both should
    // start the first level.
    if (c.currentLevel > -1000) set(progress::kCurrentLevel, c.currentLevel);
    set(progress::kFreeMode, c.freeMode);
    openGamePlay();
    frames(1);
    EXPECT_EQ(activeLevelIndex(), c.expectedLevel);
    GameObject* robot = obj("Players/Robot");
    if (c.expectedLevel < 0) {
        EXPECT_FALSE(robot->activeSelf());
        EXPECT_FALSE(shown("HUD/Bars"));
        EXPECT_TRUE(gm->timerRef->stop);
        EXPECT_EQ(countNamed("Civilians"), 1);  // created in every case
        // Enemies of the first level appear about 3 s after the start, so after 4 s a count of
        // zero means that none are coming, not that they are late.
        seconds(4);
        EXPECT_EQ(countNamed("Enemy"), 0);
        return;
    }
    EXPECT_TRUE(robot->activeSelf());
    EXPECT_EQ(gm->activePlayer.get(), robot);
    EXPECT_EQ(gm->levelNo, c.expectedLevel);
    EXPECT_TRUE(shown("HUD/Bars"));
    EXPECT_TRUE(shown("Canvas/PlayerControls/JoyStick"));
    EXPECT_TRUE(shown("Canvas/PlayerControls"));
    // The robot stands on one of the start points.
    bool onStart = false;
    for (Transform* p : obj("PlayerPositions")->transform().children())
        onStart = onStart || (p->position() - robot->transform().position()).length() < 1e-4f;
    EXPECT_TRUE(onStart);
    auto* stats = gm->levelStats.get();
    ASSERT_NE(stats, nullptr);
    // The timer has counted for exactly the one frame that was run, so it is one frame's time
    // below the level's own time.
    EXPECT_FLOAT_EQ(gm->timerRef->timeLeft, stats->time - Time::deltaTime());
    // The bar's range is set from the player's health, so it begins full.
    EXPECT_FLOAT_EQ(gm->HealthSlider->maxValue(), gm->playerHealth);
    EXPECT_EQ(countNamed("Civilians"), 1);
}

// The rows sit on both sides of each limit: 30 starts and 31 does not, 0 starts and -1 does not.
// The lambda makes each name part of the test's name, so names must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(GameManager, LevelChoice,
                         ::testing::Values(LevelCase{"StoredMission", 5, 0, 5},
                                           LevelCase{"FreeModeOverridesTheStoredLevel", 5, 1, 30},
                                           LevelCase{"AbsentLevelStartsTheFirst", -10000, 0, 0},
                                           LevelCase{"IndexThirtyIsTheFreeModeLevel", 30, 0, 30},
                                           LevelCase{"FreeModeFromTheFirstLevel", 0, 1, 30},
                                           LevelCase{"BeyondTheFreeModeLevelStartsNothing", 31, 0, -1},
                                           LevelCase{"NegativeLevelStartsNothing", -1, 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameTest, GameManagerFirstLevelStartsTwiceAndGetsASecondWave) {
    openGamePlay();  // fresh install: level index 0
    // Read before the first frame, because the field is 1 by the end of the test and the scene's
    // own number would be lost.
    int wanted = gm->alwaysActiveEnemies;
    frames(1);
    EXPECT_EQ(activeLevelIndex(), 0);
    EXPECT_TRUE(shown("HUD/Bars"));
    seconds(2.9);
    EXPECT_EQ(countNamed("Enemy"), 0);
    // The checks at 2.9 s and 3.1 s close in on a delay of 3 s. The total is the scene's number
    // plus one.
    seconds(0.2);
    EXPECT_EQ(countNamed("Enemy"), wanted + 1);
    EXPECT_EQ(gm->alwaysActiveEnemies, 1);
}

TEST_F(GameTest, GameManagerWarningIsHiddenByTheFirstHitsDelayedCall) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    EXPECT_FALSE(shown("HUD/Warning"));
    gm->ReducePlayerHealth(1);
    EXPECT_TRUE(shown("HUD/Warning"));
    seconds(1);
    // The second hit comes 1 s after the first and does not put off the hiding: the warning is
    // still up at 1.9 s and gone at 2.1 s, only 1.1 s after this hit.
    gm->ReducePlayerHealth(1);
    seconds(0.9);
    EXPECT_TRUE(shown("HUD/Warning"));
    seconds(0.2);  // 2 s after the first hit
    EXPECT_FALSE(shown("HUD/Warning"));
    // The warning is switched on by hand so that the second hit's own call, due at 3 s, has
    // something to hide.
    gm->warning->gameObject().setActive(true);
    seconds(1);  // the second hit's call, 2 s after it
    EXPECT_FALSE(shown("HUD/Warning"));
}

TEST_F(GameTest, GameManagerHealthBelowZeroDiesOnceAndLosesAfterTwoAndAHalfSeconds) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    gm->HealthSlider->setMinValue(-100);  // so the bar can show what health really is
    gm->playerHealth = 5;
    LogCapture log;
    // 5 - 8 gives -3, and the health is not held at zero. Death is handled within this call, so
    // the flags and the hidden controls are checked before another frame runs.
    gm->ReducePlayerHealth(8);
    EXPECT_FLOAT_EQ(gm->playerHealth, -3);
    EXPECT_FLOAT_EQ(gm->HealthSlider->value(), -3);
    EXPECT_TRUE(gm->gameOver);
    EXPECT_FALSE(gm->deadOnce);
    EXPECT_FALSE(shown("Canvas/PlayerControls/RobotControls"));
    seconds(1);
    gm->ReducePlayerHealth(4);  // lower still, no second death
    // Hits after death still lower the health, from -3 to -7.
    EXPECT_FLOAT_EQ(gm->HealthSlider->value(), -7);
    // This makes 2.4 s since the death, and the next wait makes 2.6 s, so the dialogue must come
    // between the two. The hit at 1 s must not have put it off.
    seconds(1.4);
    EXPECT_FALSE(shown("Canvas1/LoseDialouge"));
    seconds(0.2);
    EXPECT_TRUE(shown("Canvas1/LoseDialouge"));
    EXPECT_EQ(Time::timeScale(), 0);
    seconds(5);
    EXPECT_EQ(log.count("Lose"), 1);
    // The event counts levels from one, so index 3 is reported as level 4.
    EXPECT_THAT(analytics->names(), ::testing::Contains("Lose_level_4"));
}

TEST_F(GameTest, GameManagerDeathOfANonRobotFormHasNoAnimationOrBlast) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    GameObject* croc = obj("Players/Crocodile");
    croc->setActive(true);
    // The form is set directly, without going through Transformation(), so that the death finds a
    // player that is not the robot.
    gm->activePlayer = croc;
    gm->ReducePlayerHealth(gm->playerHealth + 1);
    EXPECT_TRUE(gm->gameOver);
    frames(1);
    EXPECT_EQ(countNamed("Blast"), 0);
    // The loss follows on the same delay as for the robot.
    seconds(2.6);
    EXPECT_TRUE(shown("Canvas1/LoseDialouge"));
}

TEST_F(GameTest, GameManagerSkipLogicMovesTheRobotToARandomStartEachTime) {
    set(progress::kCurrentLevel, 2);
    openGamePlay();
    frames(1);
    GameObject* robot = obj("Players/Robot");
    // Collects the different places the robot was put. With just two equally likely points, 20
    // draws would all agree about once in 500,000 runs, so more than one place can be expected.
    std::set<std::tuple<float, float, float>> seen;
    for (int i = 0; i < 20; ++i) {
        // The robot is first moved far up, so a call that left it where it was would fail the
        // height check.
        robot->transform().setPosition({100, 100, 100});
        ui->Skip_Logic();
        Vec3 p = robot->transform().position();
        EXPECT_LT(p.y, 50);
        seen.insert({p.x, p.y, p.z});
    }
    EXPECT_GT(seen.size(), 1u);
    EXPECT_TRUE(shown("Canvas1"));
    EXPECT_FALSE(shown("Canvas1/Story/InstructionBox"));
}

// ---------------------------------------------------------------------------
// The level timer.

TEST_F(GameTest, TimerLosesOnTheFirstFrameBeyondTheLevelTimeAndOnlyOnce) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    Timer* timer = gm->timerRef.get();
    // A fresh count of 90 s replaces the level's own time, so the frames can be counted exactly.
    timer->StartTimer(90);
    LogCapture log;
    // 90 s of 1/60 s frames: the count reaches (about) 0 but not below.
    for (int i = 0; i < 90 * 60 - 1; ++i) eng().frame(1.0 / 60);
    // 5399 frames are 89.98 s, one frame short of the limit.
    EXPECT_FALSE(shown("Canvas1/LoseDialouge"));
    // 5401 frames are 90.02 s. The second frame covers rounding in the summed frame times, which
    // may leave the count just above zero at 5400.
    frames(2);
    EXPECT_TRUE(shown("Canvas1/LoseDialouge"));
    EXPECT_TRUE(timer->stop);
    // The count has gone below zero by now, but the minutes and the bar must stop at zero.
    EXPECT_EQ(timer->minutes, 0);
    EXPECT_FLOAT_EQ(gm->timerRef->timeSlider->value(), 0);
    // Losing sets the time scale to 0. It is set back to 1 so that a timer still running would
    // count on and log a second loss.
    Time::setTimeScale(1);
    seconds(2);
    EXPECT_EQ(log.count("Lose"), 1);
}

TEST_F(GameTest, TimerHoldsWhilePaused) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    float before = gm->timerRef->timeLeft;
    ui->Pause();
    seconds(30);
    // 30 s of frames have run, yet the time left must be the same as before the pause.
    EXPECT_FLOAT_EQ(gm->timerRef->timeLeft, before);
    ui->Resume();
    seconds(1);
    // The tolerance of 0.05 s is three frames at 60 a second.
    EXPECT_NEAR(gm->timerRef->timeLeft, before - 1, 0.05);
}

}  // namespace
