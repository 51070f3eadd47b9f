// The damage tables every weapon writes its hits in: which rows act on a
// struck object, in which order, and what a push does.
#include <string>
#include <vector>

#include "FightSupport.h"
#include "combat/Targets.h"
#include "platform/Log.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"

using namespace engine;
using namespace fight_test;
using targets::named;
using targets::Row;
using targets::tag;
using targets::Then;

namespace {

// Targets that only note who was hurt by how much.
std::vector<std::string> g_hits;
void hurtA(GameObject& struck, float amount) { g_hits.push_back("A " + struck.name() + " " + std::to_string(int(amount))); }
void hurtB(GameObject& struck, float amount) { g_hits.push_back("B " + struck.name() + " " + std::to_string(int(amount))); }

struct FlowCase {
    const char* name;
    const char* struckTag;
    const char* struckName;
    std::vector<Row> table;
    std::vector<std::string> hits;
    friend void PrintTo(const FlowCase& c, std::ostream* os) {
        *os << "object '" << c.struckName << "' tagged \"" << c.struckTag << "\", " << c.table.size() << " rows";
    }
};

class TargetsFlow : public FightTest, public ::testing::WithParamInterface<FlowCase> {};

}  // namespace

TEST_P(TargetsFlow, RowsActInOrderAndStopUnlessIndependent) {
    const FlowCase& c = GetParam();
    GameObject* go = eng().createObject(c.struckName);
    go->setTag(c.struckTag);
    g_hits.clear();
    targets::strike(c.table, *go);
    EXPECT_EQ(g_hits, c.hits);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, TargetsFlow,
    ::testing::Values(
        FlowCase{"FirstMatchWins", "Enemy", "Foe",
                 {{tag("Player"), hurtA, 1}, {tag("Enemy"), hurtA, 2}, {tag("Enemy"), hurtB, 3}},
                 {"A Foe 2"}},
        FlowCase{"NoMatchHurtsNothing", "Untagged", "Wall", {{tag("Enemy"), hurtA, 1}, {named("Player Sensor"), hurtB, 2}}, {}},
        // A matching row whose receiver is missing still ends the table.
        FlowCase{"MatchWithoutReceiverStops", "Enemy", "Foe", {{tag("Enemy"), targets::robotBody, 1}, {tag("Enemy"), hurtA, 2}}, {}},
        FlowCase{"IndependentChecksGoOn", "TrafficCar", "Van",
                 {{tag("TrafficCar"), hurtA, 1, 0, Then::Next}, {tag("TrafficCar"), hurtB, 2}, {tag("TrafficCar"), hurtA, 3}},
                 {"A Van 1", "B Van 2"}},
        FlowCase{"NameRowsMatchTheNameNotTheTag", "Player Sensor", "Player Sensor",
                 {{tag("Untagged"), hurtA, 1, 0, Then::Next}, {named("Player Sensor"), hurtB, 2}},
                 {"B Player Sensor 2"}},
        FlowCase{"ANamedChildWithATagTakesBothIndependentRows", "TrafficCar", "Player Sensor",
                 {{tag("TrafficCar"), hurtA, 1, 0, Then::Next}, {named("Player Sensor"), hurtB, 2, 0, Then::Next}},
                 {"A Player Sensor 1", "B Player Sensor 2"}},
        // The player row hurts the player whatever part of it was struck;
        // with no gameplay manager there is no one to hurt and nothing fails.
        FlowCase{"PlayerRowWithoutAGameplayManager", "head", "Head", {{tag("head"), targets::player, 5}, {tag("head"), hurtA, 1}}, {}}),
    [](const ::testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.name); });

TEST_F(FightTest, WhatAHitHurtsFlashesWhiteAndWhatItMissesDoesNot) {
    GameObject* foe = spawn({{"template", "enemy_light"}, {"position", {0, 0, 10}}});
    GameObject* wall = spawn({{"name", "Wall"}, {"tag", "Enemy"},
                              {"components", {{{"type", "MeshFilter"}}, {{"type", "MeshRenderer"}}}}});
    auto whitest = [](GameObject& root) {
        float most = 0;
        for (MeshRenderer* r : root.getComponentsInChildren<MeshRenderer>()) most = std::max(most, r->flashAmount());
        return most;
    };
    const Row hit[] = {{tag("Enemy"), targets::robotBody, 5}};
    targets::strike(hit, *foe);
    targets::strike(hit, *wall);  // an "Enemy" without a health component: nothing to hurt
    EXPECT_GT(whitest(*foe), 0.5f);
    EXPECT_EQ(whitest(*wall), 0);
    seconds(0.5);
    EXPECT_EQ(whitest(*foe), 0) << "the flash is brief";
}

TEST_F(FightTest, TargetsPushAlongTheFacingAndLogTheirDebugLine) {
    auto body = [&](const char* name, const char* t) {
        GameObject* go = eng().createObject(name);
        go->setTag(t);
        Rigidbody* rb = go->addComponent<Rigidbody>();
        rb->useGravity = false;
        return go;
    };
    GameObject* tank = body("Tank", "EnemyTank");
    GameObject* box = body("Crate", "Box");
    GameObject* bare = eng().createObject("Bare");  // a push row on an object without a body
    bare->setTag("Box");
    GameObject* still = body("Still", "Civilian");
    frames(1);

    LogCapture log;
    g_hits.clear();
    const Vec3 facing{1, 0, 0};
    const Row table[] = {
        {tag("EnemyTank"), hurtA, 10, 15, Then::Stop, "tank hit"},
        {tag("Civilian"), hurtB, 10},
        {tag("Box"), nullptr, 0, 1},
    };
    for (GameObject* go : {tank, box, bare, still}) targets::strike(table, *go, facing);
    steps(1);

    EXPECT_EQ(g_hits, (std::vector<std::string>{"A Tank 10", "B Still 10"}));
    EXPECT_EQ(log.count("tank hit"), 1);
    const Vec3 tankVel = tank->getComponent<Rigidbody>()->velocity();
    const Vec3 boxVel = box->getComponent<Rigidbody>()->velocity();
    EXPECT_GT(tankVel.x, 0.0f);
    EXPECT_NEAR(tankVel.x, 15 * boxVel.x, 1e-3f);  // same mass: the impulses' ratio
    EXPECT_NEAR(tankVel.y, 0.0f, 1e-4f);
    EXPECT_NEAR(tankVel.z, 0.0f, 1e-4f);
    EXPECT_EQ(still->getComponent<Rigidbody>()->velocity(), Vec3{});  // no push on the row
}
