// The level curve as the gameplay scene holds it: every level names enemies
// that exist, draws from all it names, leaves the wave enough spawn points,
// and the kinds come in one after another rather than all at once, every one
// of them within the mission levels.
#include <map>

#include <gmock/gmock.h>

#include "TestSupport.h"

using nlohmann::json;

namespace {

class LevelCurve : public testing_support::EngineTest {
protected:
    void SetUp() override { startEngine(VT_SOURCE_DIR "/assets"); }
    static const json& named(const json& objects, const std::string& name) {
        for (const json& o : objects)
            if (o.value("name", "") == name) return o;
        static const json none;
        ADD_FAILURE() << "no object " << name;
        return none;
    }
};

}  // namespace

TEST_F(LevelCurve, EveryLevelNamesEnemiesThatExistAndBringsTheKindsInStepByStep) {
    json scene;
    std::string err;
    ASSERT_TRUE(eng().scenes().readJsonFile("scenes/GamePlay.json", scene, &err)) << err;
    const json& objects = scene["objects"];
    const size_t spawnPoints = named(objects, "SpawnPoints")["children"].size();
    const json& levels = named(objects, "Levels")["children"];
    ASSERT_EQ(levels.size(), 31u);
    std::map<std::string, int> firstLevel;  // template -> first level (1-based) that brings it
    for (size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE(levels[i].value("name", ""));
        const json* kinds = nullptr;
        for (const json& c : levels[i]["components"])
            if (c["type"] == "LevelEnemies") kinds = &c["fields"];
        ASSERT_NE(kinds, nullptr);
        const json& list = (*kinds)["enemies"];
        ASSERT_FALSE(list.empty());
        EXPECT_EQ((*kinds)["enemyCounter"].get<size_t>(), list.size());  // every template listed is drawn
        EXPECT_LE((*kinds)["alwaysActiveEnemies"].get<size_t>() + 2, spawnPoints);
        for (const json& t : list) {
            std::string name = t.get<std::string>().substr(1);  // "@zombie"
            EXPECT_NE(eng().scenes().loadTemplate(name), nullptr) << name;
            if (i < 30 && !firstLevel.count(name)) firstLevel[name] = static_cast<int>(i) + 1;
        }
    }
    // The robots first, then one new kind at a time.
    EXPECT_EQ(firstLevel["enemy_light"], 1);
    EXPECT_LT(firstLevel["enemy_light"], firstLevel["zombie"]);
    EXPECT_LT(firstLevel["zombie"], firstLevel["tank"]);
    // Every kind comes in a mission level, the gunners (the car's work) last.
    for (const char* kind : {"enemy_heavy", "gunner_foot", "gunner_emplacement"})
        EXPECT_TRUE(firstLevel.count(kind)) << kind << " comes in no mission level";
    EXPECT_LT(firstLevel["tank"], firstLevel["gunner_foot"]);
    EXPECT_LT(firstLevel["gunner_foot"], firstLevel["gunner_emplacement"]);
}
