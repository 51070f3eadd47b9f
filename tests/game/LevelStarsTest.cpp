// The stars of a won level: the rating a win earns, where it is kept, and
// that a worse run, a lost level, free mode or a value the game never writes
// leave the best rating as it was.
#include <optional>

#include <gmock/gmock.h>

#include "GameTestSupport.h"
#include "core/LevelStars.h"
#include "core/Timer.h"

using namespace engine;
using game_tests::GameTest;

namespace {

struct StarsCase {
    const char* name;
    int freeMode;
    float healthLeft;        // of the full 100
    float timeLeftFraction;  // of the level's time
    std::optional<int> storedBefore;
    std::optional<int> storedAfter;  // "LevelStars3"; empty: absent
    friend void PrintTo(const StarsCase& c, std::ostream* os) {
        *os << "health " << c.healthLeft << ", time left " << c.timeLeftFraction << ", before "
            << (c.storedBefore ? std::to_string(*c.storedBefore) : "absent");
    }
};

class WinStars : public GameTest, public ::testing::WithParamInterface<StarsCase> {};

TEST_P(WinStars, AWinKeepsTheBestRatingOfItsLevel) {
    const StarsCase& c = GetParam();
    set(progress::kCurrentLevel, 3);
    set(progress::kUnlockedLevels, 3);
    set(progress::kFreeMode, c.freeMode);
    if (c.storedBefore) set("LevelStars3", *c.storedBefore);
    openGamePlay();
    frames(1);
    gm->playerHealth = c.healthLeft;
    gm->timerRef->timeLeft = gm->targetTime * c.timeLeftFraction;
    ui->GameOverUI(true);
    const bool kept = Store::instance().hasKey("LevelStars3");
    ASSERT_EQ(kept, c.storedAfter.has_value());
    if (kept) {
        EXPECT_EQ(get("LevelStars3"), *c.storedAfter);
    }
    EXPECT_FALSE(Store::instance().hasKey("LevelStars30")) << "free mode has no card";
}

INSTANTIATE_TEST_SUITE_P(
    UIManager, WinStars,
    ::testing::Values(StarsCase{"UnhurtWithTimeToSpare", 0, 100, 0.9f, std::nullopt, 3},
                      StarsCase{"HalfHealthOnTheDot", 0, 50, 0.9f, std::nullopt, 3},
                      StarsCase{"Hurt", 0, 49, 0.9f, std::nullopt, 2},
                      StarsCase{"Late", 0, 100, 0.3f, std::nullopt, 2},
                      StarsCase{"HurtAndLate", 0, 10, 0.1f, std::nullopt, 1},
                      StarsCase{"AWorseRunKeepsTheBest", 0, 10, 0.1f, 3, 3},
                      StarsCase{"ABetterRunRaisesIt", 0, 100, 0.9f, 1, 3},
                      StarsCase{"AValueOutOfRangeReadsAsNone", 0, 10, 0.1f, 7, 1},
                      StarsCase{"FreeModeKeepsNone", 1, 100, 0.9f, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameTest, LevelStarsALostLevelKeepsNoneAndAnAbsentKeyReadsAsNone) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    ui->GameOverUI(false);
    EXPECT_FALSE(Store::instance().hasKey("LevelStars3"));
    EXPECT_EQ(LevelStars::get(3), 0);
    // Indexes that have no card read as none whatever the store holds.
    set("LevelStars30", 3);
    set("LevelStars-1", 3);
    EXPECT_EQ(LevelStars::get(30), 0);
    EXPECT_EQ(LevelStars::get(-1), 0);
}

}  // namespace
