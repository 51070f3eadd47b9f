// Enemy spawning: the first wave and the replacements, on small scenes of
// their own (spawn points, enemy templates and counts chosen per case).
#include <set>

#include <gmock/gmock.h>

#include "GameTestSupport.h"
#include "core/SpawnLocation.h"

using namespace engine;

// An enemy that counts itself like the enemy robots do, and can be killed.
class CountingEnemy : public engine::Behaviour {
    VT_COMPONENT(CountingEnemy)
public:
    int points = 10;
    // Counts only when a manager exists, so that the enemy can also be enabled without one.
    void onEnable() override {
        if (GameManager::instance) ++GameManager::instance->num;
    }
    // The count drops before the kill is reported, so the manager finds room for a replacement.
    // The spawn index is read while the object still exists, and the destruction comes last.
    void Kill() {
        --GameManager::instance->num;
        UIManager::instance->AddToReward(points, getComponent<SpawnLocation>()->GetIndex());
        engine::destroy(&gameObject());
    }
};
// Registration lets the JSON templates below name this type and set its points.
VT_REGISTER(CountingEnemy, 0) { c.field("points", &CountingEnemy::points); }

namespace {

class Spawning : public testing_support::EngineTest {
protected:
    void TearDown() override {
        // The engine goes before the services, so that its objects are gone by the time the
        // services are reset.
        engine_.reset();
        Services::reset();
    }
    // A scene with `points` spawn points (at x = index) and one mission level
    // (CurrentLevel 1, so it starts once).
    // `levelKinds`: a LevelEnemies component for that level, when given.
    void open(int points, int always, const char* enemyType = "CountingEnemy",
              const nlohmann::json& levelKinds = nullptr) {
        // Both templates carry the same components and differ in name alone, which lets a test
        // tell from the name which entry of the list was picked.
        assets_.write("templates/enemy_a.json",
                      std::string(R"({"name": "EnemyA", "components": [{"type": "SpawnLocation"}, {"type": ")") +
                          enemyType + R"("}]})");
        assets_.write("templates/enemy_b.json",
                      std::string(R"({"name": "EnemyB", "components": [{"type": "SpawnLocation"}, {"type": ")") +
                          enemyType + R"("}]})");
        nlohmann::json spawns = nlohmann::json::array();
        // Each point's x equals its index, so an enemy's position reveals which point it was
        // placed on.
        for (int i = 0; i < points; ++i) spawns.push_back({{"name", "P" + std::to_string(i)}, {"position", {i, 0, 0}}});
        nlohmann::json levels = nlohmann::json::array();
        for (int i = 0; i < 2; ++i) {
            levels.push_back({{"name", "L" + std::to_string(i)}, {"active", false},
                              {"components", {{{"type", "LevelStats"}, {"fields", {{"time", 600}, {"pointsToWin", 1000}}}}}}});
            // Added to both levels, so it applies whichever of them is played.
            if (!levelKinds.is_null()) levels.back()["components"].push_back({{"type", "LevelEnemies"}, {"fields", levelKinds}});
        }
        // The fields refer to scene objects by name and to templates by "@" and the file's name.
        // The manager and its timer sit on the same object, hence timerRef names GM itself.
        nlohmann::json scene = {
            {"scene", "Fixture"},
            {"objects",
             {{{"name", "GM"},
               {"components",
                {{{"type", "GameManager"},
                  {"fields",
                   {{"Levels", "Levels"}, {"playerPosition", "Starts"}, {"robotPlayer", "Robot"},
                    {"spawnPoints", "Spawns"}, {"enemies", {"@enemy_a", "@enemy_b"}}, {"enemyCounter", 2},
                    {"alwaysActiveEnemies", always}, {"timerRef", "GM"}}}},
                 {{"type", "Timer"}}}}},
              {{"name", "UI"}, {"components", {{{"type", "UIManager"}}}}},
              {{"name", "Robot"}, {"active", false}},
              {{"name", "Starts"}, {"children", {{{"name", "S0"}}}}},
              {{"name", "Spawns"}, {"children", spawns}},
              {{"name", "Levels"}, {"children", levels}}}}};
        // Stored ahead of the engine start, so that the level is already chosen when the manager
        // wakes.
        Store::instance().setInt(progress::kCurrentLevel, 1);
        engine_.reset();  // one engine at a time
        startEngine();
        ASSERT_TRUE(eng().scenes().openSceneData(scene, "fixture"));
        // Taken again on every call, since each new scene brings its own manager. A pointer from
        // an earlier open must not be used afterwards.
        gm = GameManager::instance;
        frames(1);
    }
    // Enemies are recognised by their SpawnLocation among the root objects. One that is marked as
    // destroyed may still be listed for a while and is skipped.
    std::vector<GameObject*> enemies() {
        std::vector<GameObject*> out;
        for (GameObject* r : eng().roots())
            if (!r->isDestroyed() && r->getComponent<SpawnLocation>()) out.push_back(r);
        return out;
    }
    std::vector<int> indices() {
        std::vector<int> out;
        for (GameObject* e : enemies()) out.push_back(e->getComponent<SpawnLocation>()->GetIndex());
        return out;
    }
    // Returns the first match, or null when no living enemy holds that index.
    GameObject* enemyAt(int index) {
        for (GameObject* e : enemies())
            if (e->getComponent<SpawnLocation>()->GetIndex() == index) return e;
        return nullptr;
    }
    GameManager* gm = nullptr;
};

TEST_F(Spawning, FirstWaveUsesDistinctPointsAndNeverTheFirstOrLast) {
    // The points are drawn at random, so several seeds are tried. The seed is set before the scene
    // opens, which makes a failing draw repeatable from the traced number.
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(seed);
        Random::seed(seed);
        open(12, 3);
        // Nothing at 2.9 seconds and everything at 3.1: the first wave is due three seconds after
        // the start.
        seconds(2.9);
        EXPECT_TRUE(enemies().empty());
        seconds(0.2);
        std::vector<int> got = indices();
        ASSERT_EQ(got.size(), 3u);
        // A set drops duplicates, so three entries here mean three different points.
        EXPECT_EQ(std::set<int>(got.begin(), got.end()).size(), 3u);
        for (int i : got) {
            // Twelve points have the indices 0 to 11. Without the first and the last, 1 to 10
            // remain.
            EXPECT_GE(i, 1);
            EXPECT_LE(i, 10);
            // Placed at the point's pose.
            EXPECT_FLOAT_EQ(enemyAt(i)->transform().position().x, float(i));
        }
        EXPECT_EQ(enemies()[0]->name(), "EnemyA");  // the first enemy is always kind 0
        EXPECT_EQ(gm->num, 3);
    }
}

// Three enemies are wanted, but of the points 0, 1 and 2 both ends are excluded. The wave must end
// with one enemy and one message and must not search forever.
TEST_F(Spawning, TooFewPointsPlaceWhatFitsAndSayWhy) {
    LogCapture log;
    open(3, 3);  // only point 1 can be drawn
    seconds(3.1);
    EXPECT_EQ(indices(), std::vector<int>{1});
    EXPECT_EQ(game_tests::countContaining(log, "a wave needs at least alwaysActiveEnemies + 2"), 1);
}

TEST_F(Spawning, ADeadEnemyIsReplacedAtItsPointFiveSecondsLater) {
    open(12, 3);
    seconds(3.1);
    std::vector<int> first = indices();
    ASSERT_EQ(first.size(), 3u);
    // The middle enemy of the wave, so the replacement has to follow the index of the dead one and
    // not simply the order of spawning.
    int point = first[1];
    enemyAt(point)->getComponent<CountingEnemy>()->Kill();
    frames(1);
    EXPECT_EQ(enemies().size(), 2u);
    // The wait runs from the kill: two enemies at 4.9 seconds, three again at 5.1.
    seconds(4.9);
    EXPECT_EQ(enemies().size(), 2u);
    seconds(0.2);
    ASSERT_EQ(enemies().size(), 3u);
    EXPECT_NE(enemyAt(point), nullptr);
    // The counter moves on to the place after the one just filled: a death at point 4 leaves it at
    // 5.
    EXPECT_EQ(gm->spawnCounter, point + 1);
}

// The second death falls into the first one's wait and must not cancel or absorb it. By the last
// check seven and six seconds have passed, so both replacements are due.
TEST_F(Spawning, TwoDeathsWithinFiveSecondsGiveTwoReplacements) {
    open(12, 3);
    seconds(3.1);
    auto e = enemies();
    e[0]->getComponent<CountingEnemy>()->Kill();
    seconds(1);
    e[1]->getComponent<CountingEnemy>()->Kill();
    EXPECT_EQ(gm->num, 1);
    seconds(6);
    EXPECT_EQ(gm->num, 3);
    EXPECT_EQ(enemies().size(), 3u);
}

TEST_F(Spawning, NoReplacementWhileEnoughAreAlive) {
    open(12, 3);
    seconds(3.1);
    ASSERT_EQ(gm->num, 3);
    // Credits the kill without lowering num. With three still counted against a target of three
    // there is no gap, so the request brings no enemy.
    UIManager::instance->AddToReward(5, 4);  // a kill credited while three still count
    seconds(5.1);
    EXPECT_EQ(enemies().size(), 3u);
}

TEST_F(Spawning, IndexZeroRepliesAtTheNextCounterAndWrapsPastTheLastPoint) {
    // Enemies that do not count themselves: every replacement finds room.
    open(4, 1, "SpawnLocation");
    seconds(3.1);
    ASSERT_EQ(enemies().size(), 1u);
    std::vector<int> placed;
    for (int k = 0; k < 5; ++k) {
        auto before = enemies();
        // Index 0 does not mean point 0 here; it asks for the point at the running counter. The
        // first wave has left that counter at 0.
        UIManager::instance->AddToReward(1, 0);
        seconds(5.1);
        auto after = enemies();
        ASSERT_EQ(after.size(), before.size() + 1);
        // Relies on new roots being appended, so the newest enemy is the last one in the list.
        placed.push_back(after.back()->getComponent<SpawnLocation>()->GetIndex());
    }
    // 0, 1, 2, 3 and then round to point 0 instead of a point that is not there.
    EXPECT_EQ(placed, (std::vector<int>{0, 1, 2, 3, 0}));
}

// True means the number is still free. The unused entries hold 0, so 0 counts as taken from the
// start, which keeps point 0 out of the first wave.
TEST_F(Spawning, CheckSpawnRandSeesEveryEntryIncludingTheInitialZeros) {
    open(12, 3);
    EXPECT_FALSE(gm->CheckSpawnRand(0));
    EXPECT_TRUE(gm->CheckSpawnRand(5));
    gm->randomPoints = {5, 0, 0};
    EXPECT_FALSE(gm->CheckSpawnRand(5));
}

}  // namespace

TEST_F(Spawning, ALevelThatNamesItsEnemiesSpawnsThoseAndAsManyAsItSays) {
    // The level's values differ from the manager's 2 templates and 3 enemies, so the checks can
    // tell which of the two was used.
    open(12, 3, "CountingEnemy", {{"enemies", {"@enemy_b"}}, {"enemyCounter", 1}, {"alwaysActiveEnemies", 2}});
    seconds(3.1);
    std::vector<GameObject*> got = enemies();
    ASSERT_EQ(got.size(), 2u);
    for (GameObject* e : got) EXPECT_EQ(e->name(), "EnemyB");
    EXPECT_EQ(gm->enemyCounter, 1);
    EXPECT_EQ(gm->alwaysActiveEnemies, 2);
    // A replacement comes from the level's list too.
    got[0]->getComponent<CountingEnemy>()->Kill();
    // The wait of five seconds for a replacement holds here as well, with a small margin.
    seconds(5.2);
    got = enemies();
    ASSERT_EQ(got.size(), 2u);
    for (GameObject* e : got) EXPECT_EQ(e->name(), "EnemyB");
}

TEST_F(Spawning, ALevelCounterBeyondItsListIsCutToTheListAndSaysSo) {
    LogCapture log;
    open(12, 3, "CountingEnemy", {{"enemies", {"@enemy_b"}}, {"enemyCounter", 4}});
    // 4 is cut to 1, the length of the level's list, so a draw cannot reach past its end. The cut
    // happens on opening, before the first wave.
    EXPECT_EQ(gm->enemyCounter, 1);
    EXPECT_EQ(gm->alwaysActiveEnemies, 3);  // 0: the manager's own
    EXPECT_EQ(game_tests::countContaining(log, "enemyCounter 4 does not fit its 1 templates"), 1);
    seconds(3.1);
    for (GameObject* e : enemies()) EXPECT_EQ(e->name(), "EnemyB");
}
