// What the HUD and the end screens say, read from the widget tree of the
// gameplay scene: the bars' numbers after damage, a skill's energy, time
// passing and a kill; the end screens after a win, a loss on time and a loss
// by destruction.
#include <gmock/gmock.h>

#include <fstream>
#include <set>

#include "GameTestSupport.h"
#include "actors/MinimapItem.h"
#include "platform/render/PictureStyles.h"
#include "player/PlayerShootingControls.h"
#include "ui/EndScreen.h"
#include "ui/HudReadouts.h"

using namespace engine;
using game_tests::GameTest;

namespace {

class Hud : public GameTest {
protected:
    std::string textOf(const std::string& path) {
        GameObject* o = obj(path);
        EXPECT_NE(o, nullptr) << path;
        Text* t = o ? o->getComponent<Text>() : nullptr;
        EXPECT_NE(t, nullptr) << path;
        return t ? t->text : std::string();
    }
    // Opens mission level `index` (not the first, whose story would run) and lets it start.
    void openLevel(int index) {
        set(progress::kCurrentLevel, index);
        openGamePlay();
        frames(2);
    }
    std::string target() const { return std::to_string(gm->levelStats->pointsToWin); }
};

TEST(HudFormats, ClockAndOutOf) {
    struct {
        float seconds;
        const char* shown;
    } clocks[] = {{0, "0:00"}, {-3, "0:00"}, {0.2f, "0:01"}, {59.2f, "1:00"}, {61, "1:01"}, {600, "10:00"}};
    for (auto& c : clocks) EXPECT_EQ(HudReadouts::clock(c.seconds), c.shown) << c.seconds;
    EXPECT_EQ(HudReadouts::outOf(0.4f, 100, true), "1 / 100");  // alive is never shown as 0
    EXPECT_EQ(HudReadouts::outOf(-12, 100, true), "0 / 100");
    EXPECT_EQ(HudReadouts::outOf(19.5f, 20, false), "19 / 20");  // only whole energy can be spent
}

// What the last line says comes next, for the results the screens can meet.
TEST(EndScreenLines, WhatComesNext) {
    using C = EndScreen::Cause;
    struct Case {
        C cause;
        int current, before, after;
        bool freeMode;
        const char* line;
    } cases[] = {
        {C::Won, 3, 3, 4, false, "New: level 5 unlocked"},
        {C::Won, 3, 7, 7, false, "Next: level 5"},  // an earlier level played again
        {C::Won, 29, 29, 29, false, "All 30 missions complete"},
        {C::Won, 5, 9, 9, true, "Next: free mode again"},
        {C::Won, 9, 9, 10, true, "New: level 11 unlocked"},  // a free-mode win unlocks by the stored level
        {C::TimeUp, 3, 3, 3, false, "Win to unlock level 5"},
        {C::Destroyed, 3, 7, 7, false, "Level 5 is already open"},
        {C::Destroyed, 29, 29, 29, false, "Win to complete the last mission"},
    };
    for (const Case& c : cases) {
        EndScreen::Result r;
        r.cause = c.cause;
        r.currentLevel = c.current;
        r.unlockedBefore = c.before;
        r.unlockedAfter = c.after;
        r.freeMode = c.freeMode;
        EXPECT_EQ(EndScreen::nextLine(r), c.line) << c.line;
    }
}

TEST_F(Hud, BarsAndPointsShowTheirValues) {
    openLevel(3);
    const float levelTime = gm->targetTime;
    ASSERT_GT(levelTime, 20);
    const std::string full = std::to_string(static_cast<int>(gm->HealthSlider->maxValue()));
    EXPECT_EQ(textOf("HUD/Bars/HealthBar/Label"), "HEALTH");
    EXPECT_EQ(textOf("HUD/Bars/HealthBar/Value"), full + " / " + full);
    EXPECT_EQ(textOf("HUD/Bars/EnergyBar/Value"), "20 / 20");
    EXPECT_EQ(textOf("HUD/Bars/Points/Value"), "0 / " + target());

    gm->ReducePlayerHealth(12.5f);
    auto* robot = obj("Players/Robot")->getComponent<PlayerShootingControls>();
    ASSERT_NE(robot, nullptr);
    robot->StompAnim();
    ui->AddToReward(30, 0);
    frames(1);
    const int health = static_cast<int>(std::ceil(gm->playerHealth));
    EXPECT_EQ(textOf("HUD/Bars/HealthBar/Value"), std::to_string(health) + " / " + full);
    EXPECT_LT(ui->powerBar->value(), 20);
    EXPECT_EQ(textOf("HUD/Bars/EnergyBar/Value"),
              std::to_string(static_cast<int>(ui->powerBar->value())) + " / 20");
    EXPECT_EQ(textOf("HUD/Bars/Points/Value"), "30 / " + target());

    // Ten seconds on, the clock has counted them down.
    const float before = gm->timerRef->timeLeft;
    seconds(10);
    EXPECT_EQ(textOf("HUD/Bars/TimeBar/Value"), HudReadouts::clock(gm->timerRef->timeLeft));
    EXPECT_NEAR(before - gm->timerRef->timeLeft, 10, 0.05);
    const int left = static_cast<int>(std::ceil(gm->timerRef->timeLeft - 1e-4f));
    EXPECT_EQ(textOf("HUD/Bars/TimeBar/Value"), std::to_string(left / 60) + ":" + (left % 60 < 10 ? "0" : "") +
                                                   std::to_string(left % 60));
}

TEST_F(Hud, TheWinScreenTellsPointsTimeEnemiesAndTheUnlock) {
    set(progress::kUnlockedLevels, 3);
    openLevel(3);
    ui->AddToReward(10, 0);
    ui->AddToReward(5);  // a civilian or a car: points, not an enemy destroyed
    seconds(20);
    gm->ReducePlayerHealth(gm->HealthSlider->maxValue() * 0.6f);
    ui->AddToReward(gm->levelStats->pointsToWin, 1);
    seconds(4);
    ASSERT_TRUE(shown("Canvas1/WinDialouge"));
    const std::string d = "Canvas1/WinDialouge/";
    EXPECT_EQ(textOf(d + "PointsLine"), "Points " + std::to_string(ui->currentPoints) + " / " + target());
    const int played = static_cast<int>(gm->targetTime - gm->timerRef->timeLeft);
    EXPECT_EQ(textOf(d + "TimeLine"), "Time " + HudReadouts::clock(static_cast<float>(played)) + " / " +
                                          HudReadouts::clock(gm->targetTime));
    EXPECT_EQ(played, 23);  // 20 s, then the win's 3.5 s
    EXPECT_EQ(textOf(d + "EnemiesLine"), "Enemies destroyed 2");
    // Under half the health left but more than a third of the time: two of
    // three stars, told in words too.
    EXPECT_EQ(textOf(d + "Cause"), "Target reached, 2 stars of 3");
    const char* shown[] = {"star_full", "star_full", "star_empty"};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(obj(d + "Stars/Star" + std::to_string(i + 1))->getComponent<Image>()->sprite.name, shown[i]) << i;
    EXPECT_EQ(textOf(d + "NextLine"), "New: level 5 unlocked");
}

TEST_F(Hud, TheLoseScreenTellsTheCause) {
    struct Case {
        const char* name;
        bool destroyed;
        int unlocked;
        const char* cause;
        const char* next;
    } cases[] = {
        {"time up, next level still shut", false, 3, "Time is up", "Win to unlock level 5"},
        {"destroyed, next level open", true, 7, "Your robot was destroyed", "Level 5 is already open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(progress::kUnlockedLevels, c.unlocked);
        openLevel(3);
        ui->AddToReward(40, 2);
        if (c.destroyed) {
            seconds(5);
            gm->ReducePlayerHealth(gm->playerHealth + 1);
            seconds(3);
        } else {
            seconds(5);
            gm->timerRef->timeLeft = 0.5f;  // the last half second of the level
            seconds(1);
        }
        ASSERT_TRUE(shown("Canvas1/LoseDialouge"));
        EXPECT_FALSE(shown("Canvas1/WinDialouge"));
        const std::string d = "Canvas1/LoseDialouge/";
        EXPECT_EQ(textOf(d + "Cause"), c.cause);
        EXPECT_EQ(textOf(d + "PointsLine"), "Points 40 / " + target());
        EXPECT_EQ(textOf(d + "EnemiesLine"), "Enemies destroyed 1");
        EXPECT_EQ(textOf(d + "NextLine"), c.next);
        const std::string total = HudReadouts::clock(gm->targetTime);
        EXPECT_EQ(textOf(d + "TimeLine"), c.destroyed ? "Time 0:07 / " + total : "Time " + total + " / " + total);
    }
}

// The game's picture table reads whole, every icon on a button is a drawn
// shape, and each kind of thing on the minimap has a shape of its own.
TEST(ShippedPictures, TheTableReadsWholeAndIconsAreShapes) {
    nlohmann::json data;
    std::ifstream in(VT_SOURCE_DIR "/assets/pictures.json");
    ASSERT_TRUE(in.good());
    in >> data;
    std::vector<std::string> errors;
    PictureStyles table = PictureStyles::parse(data, "pictures.json", errors);
    EXPECT_THAT(errors, testing::IsEmpty());
    for (const auto& entry : data["pictures"]) {
        if (!entry.contains("icon")) continue;
        const std::string icon = entry["icon"].get<std::string>();
        const PictureStyle* st = table.find(icon);
        ASSERT_NE(st, nullptr) << icon;
        EXPECT_EQ(st->kind, PictureStyle::Kind::Shape) << icon;
    }
    for (const char* picture : {"form_robot", "form_croc", "form_car", "marker_pin", "sound_on", "sound_off"}) {
        const PictureStyle* st = table.find(picture);
        ASSERT_NE(st, nullptr) << picture;
        EXPECT_TRUE(st->kind == PictureStyle::Kind::Shape || !st->icon.empty()) << picture;
    }
}

TEST_F(GameTest, MinimapKindsDifferInShape) {
    std::set<std::string> shapes;
    for (const char* kind : {"enemy_light", "gunner_foot", "tank", "zombie", "traffic_car_sensor"}) {
        GameObject* g = eng().scenes().loadTemplate(kind);
        ASSERT_NE(g, nullptr) << kind;
        MinimapItem* item = g->getComponentInChildren<MinimapItem>(true);
        ASSERT_NE(item, nullptr) << kind;
        shapes.insert(item->icon.empty() ? "map_robot" : item->icon.name);  // the map's own icon for robots
    }
    EXPECT_EQ(shapes.size(), 5u);
}

}  // namespace
