// The traffic kit on its own: lanes and corners, the vehicle ahead, the
// forward probe, junctions, wrecks and the parking position, the population
// counts and bringing things in out of sight.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "TestSupport.h"
#include "platform/Log.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/traffic/PathPoint.h"
#include "platform/traffic/PopulationManager.h"
#include "platform/traffic/RoadNetwork.h"
#include "platform/traffic/TrafficSpawner.h"
#include "platform/traffic/TrafficSystem.h"
#include "platform/traffic/TrafficVehicle.h"
#include "platform/traffic/TrafficWreck.h"

using namespace engine;
using nlohmann::json;

namespace traffic_test {

// Joins the population counts as the game's members do.
class TrafficTestMember : public Behaviour {
    VT_COMPONENT(TrafficTestMember)
public:
    // The templates below use 0 for a pedestrian and 1 for a vehicle; the value is cast unchecked,
    // so it must be one the enum knows.
    int kind = 1;  // PopulationKind
    // Set once awake() has joined. It keeps joins and departures paired: an object destroyed
    // before it woke takes nothing off the counts.
    bool in = false;
    void awake() override {
        TrafficSystem::get()->joined(static_cast<PopulationKind>(kind));
        in = true;
    }
    void onDestroy() override {
        if (in) TrafficSystem::get()->departed(static_cast<PopulationKind>(kind));
    }
};
VT_REGISTER(TrafficTestMember, 0) { c.field("kind", &TrafficTestMember::kind); }

// A pedestrian that remembers the route it was given.
class TrafficTestWalker : public Behaviour, public RouteFollower {
    VT_COMPONENT(TrafficTestWalker)
public:
    Ref<Transform> route;
    // Unset, with first at -1, until followRoute() is called, so a test can tell a walker that was
    // given no route from one starting at point 0.
    int first = -1;
    void followRoute(Transform& r, int f) override {
        route = &r;
        first = f;
    }
};
VT_REGISTER(TrafficTestWalker, 0) {}

}  // namespace traffic_test

namespace {

using State = TrafficVehicle::State;

// Builds a road node whose links are object paths seen from the node itself: "../B" goes up to the
// parent and down to the sibling B. An empty next makes a dead end.
json node(const std::string& name, Vec3 p, std::vector<std::string> next) {
    json links = json::array();
    for (auto& n : next) links.push_back(n);
    return {{"name", name}, {"position", {p.x, p.y, p.z}},
            {"components", {{{"type", "RoadNode"}, {"fields", {{"next", links}}}}}}};
}

// A one-way loop round a 40 m block: A (0,0) -> B (40,0) -> C (40,40) -> D (0,40) -> A.
json loop() {
    return {{"name", "Roads"}, {"components", {{{"type", "RoadNetwork"}, {"fields", {{"cornerRadius", 5}}}}}},
            {"children", {node("A", {0, 0, 0}, {"../B"}), node("B", {40, 0, 0}, {"../C"}),
                          node("C", {40, 0, 40}, {"../D"}), node("D", {0, 0, 40}, {"../A"})}}};
}

// A crossing at the origin: from the south one may go on north, turn east
// (right) or west (left); from the east one goes on west or turns north.
// Every arm ends 30 m out.
json crossing(std::vector<std::string> fromSouth = {"../N out", "../E out", "../W out"},
              std::vector<std::string> fromEast = {"../W out", "../N out"}) {
    // The ten nodes are named after the direction of travel, not the side they lie on: "N in" is
    // at z = -4, south of the centre, where northbound cars enter. Inside X a link "../" stays in
    // the junction, while "../../" climbs out to Roads; that is what separates the ways through
    // from the ways out.
    json junction = {{"name", "X"}, {"components", {{{"type", "RoadJunction"}}}},
                     {"children", {node("N in", {2, 0, -4}, fromSouth), node("W in", {4, 0, 2}, fromEast),
                                   node("N out", {2, 0, 4}, {"../../North end"}),
                                   node("E out", {4, 0, -2}, {"../../East end"}),
                                   node("W out", {-4, 0, 2}, {"../../West end"})}}};
    return {{"name", "Roads"}, {"components", {{{"type", "RoadNetwork"}, {"fields", {{"cornerRadius", 3}}}}}},
            {"children", {node("South start", {2, 0, -30}, {"../X/N in"}), node("East start", {30, 0, 2}, {"../X/W in"}),
                          junction, node("North end", {2, 0, 30}, {}), node("East end", {30, 0, -2}, {}),
                          node("West end", {-30, 0, 2}, {})}}};
}

// Places a copy of the "car" template that SetUp() writes. The name must be unique in the scene,
// since vehicle() looks cars up by it.
json carAt(const std::string& name, Vec3 p) {
    return {{"template", "car"}, {"name", name}, {"position", {p.x, p.y, p.z}}};
}

// Gives the tests an engine with three templates on disk and the helpers to open a scene, advance
// it and look things up. A test calls open() first, as sys is null until then.
class Traffic : public testing_support::EngineTest {
protected:
    void SetUp() override {
        // The car starts kinematic, which the wreck test relies on to see it change. wreckSeconds
        // of 1 keeps that test short, the member of kind 1 puts the car into the vehicle count,
        // and the child "Body" carries the material that is swapped for a wreck.
        json car = {{"name", "Car"},
                    {"components",
                     {{{"type", "Rigidbody"}, {"fields", {{"isKinematic", true}, {"mass", 1000}}}},
                      {{"type", "BoxCollider"}, {"fields", {{"size", {1.8, 1.4, 4.4}}, {"center", {0, 0.7, 0}}}}},
                      {{"type", "TrafficVehicle"}, {"fields", {{"wreckSeconds", 1}}}},
                      {{"type", "TrafficTestMember"}, {"fields", {{"kind", 1}}}}}},
                    {"children", {{{"name", "Body"}, {"components", {{{"type", "MeshRenderer"}, {"fields", {{"materials", {"#3366aa"}}}}}}}}}}};
        assets_.write("templates/car.json", car.dump());
        json walker = {{"name", "Walker"},
                       {"components", {{{"type", "TrafficTestWalker"}}, {{"type", "TrafficTestMember"}, {"fields", {{"kind", 0}}}}}}};
        assets_.write("templates/walker.json", walker.dump());
        // A vehicle without a member that joins the counts, for the test of the population
        // manager's refusal.
        assets_.write("templates/stray.json", json({{"name", "Stray"}, {"components", {{{"type", "TrafficVehicle"}}, {{"type", "Rigidbody"}}}}}).dump());
        startEngine();
    }
    // A failed ASSERT leaves this function but not the test that called it. It may be called again
    // in one test; sys is fetched anew, and pointers into the earlier scene should not be used
    // afterwards.
    void open(json objects) {
        ASSERT_TRUE(eng().scenes().openSceneData({{"scene", "Roads"}, {"objects", objects}}, "roads"));
        sys = TrafficSystem::get();
        ASSERT_NE(sys, nullptr);
    }
    // Null both when no object has the name and when the object is no traffic vehicle.
    TrafficVehicle* vehicle(const std::string& name) {
        GameObject* g = eng().find(name);
        return g ? g->getComponent<TrafficVehicle>() : nullptr;
    }
    // Every frame lasts exactly one fixed step, so the runs do not depend on the machine's speed.
    void steps(int n) { eng().runFrames(n, Time::kFixedStep); }
    // Adding 0.5 rounds to the nearest step instead of cutting off: with a step of 0.02 s, 1.2 s
    // is 60 steps even if the division lands at 59.999.
    void seconds(double s) { steps(static_cast<int>(s / Time::kFixedStep + 0.5)); }
    // Dereferences the network, so it is for scenes with a RoadNetwork; the pedestrian and debris
    // scenes have none.
    RoadNetwork& net() { return *sys->network(); }
    // Node names are paths below the network, such as "X/N in". A name that is not found leaves
    // its index at -1, which is passed on as it is.
    int laneOf(const std::string& from, const std::string& to) {
        int a = -1, b = -1;
        for (size_t i = 0; i < net().nodes().size(); ++i) {
            if (net().nodes()[i].name == from) a = static_cast<int>(i);
            if (net().nodes()[i].name == to) b = static_cast<int>(i);
        }
        return net().laneBetween(a, b);
    }
    int count(State s) {
        int n = 0;
        for (TrafficVehicle* v : sys->vehicles()) n += v->state() == s ? 1 : 0;
        return n;
    }
    TrafficSystem* sys = nullptr;
};

// Distance from p to the outline of the loop's square.
float offLoop(Vec3 p) {
    // How far p lies beyond the square on either axis, 0 on an axis where it is within. For (43,
    // 0, 44) that is 3 and 4, so the distance is 5.
    const float ox = std::max({0.0f, -p.x, p.x - 40}), oz = std::max({0.0f, -p.z, p.z - 40});
    if (ox > 0 || oz > 0) return std::sqrt(ox * ox + oz * oz);
    // Inside, the nearest of the four sides counts: (10, 0, 0.3) gives 0.3.
    return std::min({p.x, 40 - p.x, p.z, 40 - p.z});
}

}  // namespace

TEST_F(Traffic, NetworkIsReadFromItsNodesAndABadLinkIsReportedWithItsNode) {
    // Must exist before open(), because the bad link is reported while the scene loads.
    LogCapture log;
    json roads = crossing();
    // "Elsewhere" is a road node too, but it stands beside Roads and not under it, so the link has
    // to be refused for belonging to no node of this network.
    roads["children"].push_back({{"name", "Lonely"}, {"components", {{{"type", "RoadNode"}, {"fields", {{"next", {"Elsewhere"}}}}}}}});
    open({roads, {{"name", "Elsewhere"}, {"components", {{{"type", "RoadNode"}}}}}});
    // Five nodes on the arms, five in the crossing and Lonely, which stays a node although its
    // lane is dropped. Elsewhere is not counted.
    EXPECT_EQ(net().nodes().size(), 11u);
    EXPECT_EQ(net().junctionCount(), 1);
    // 2 in, 3 + 2 through the crossing, 3 out.
    EXPECT_EQ(net().lanes().size(), 10u);
    // A lane carries the index of the junction it runs through, or -1 on the open road. The single
    // crossing here has index 0.
    int through = 0;
    for (auto& l : net().lanes()) through += l.junction == 0 ? 1 : 0;
    EXPECT_EQ(through, 5);
    int turn = laneOf("X/N in", "X/E out");
    ASSERT_GE(turn, 0);
    EXPECT_EQ(net().lanes()[static_cast<size_t>(turn)].junction, 0);
    EXPECT_LT(laneOf("South start", "X/N in"), 10);
    EXPECT_EQ(net().lanes()[static_cast<size_t>(laneOf("South start", "X/N in"))].junction, -1);
    EXPECT_EQ(log.count("road network 'Roads', node 'Lonely', next 0: the link leads to no road node of this network; the lane is left out"), 1);
}

TEST_F(Traffic, ACarDrivesRoundTheBlockAlongItsLanesAndSlowsForTheCorners) {
    open({loop(), carAt("Car", {10, 0, 0.3f})});
    TrafficVehicle* car = vehicle("Car");
    ASSERT_NE(car, nullptr);
    std::vector<int> lanes;
    float worst = 0, fastestInCorner = 0, fastest = 0;
    steps(1);  // onto the lane
    Vec3 last = car->transform().position();
    // 45 seconds at 50 steps each, enough for a full lap of 160 m and the start of the next.
    for (int i = 0; i < 50 * 45; ++i) {
        steps(1);
        // Notes a lane only when it changes, which turns the run into the sequence of lanes
        // compared below.
        if (lanes.empty() || lanes.back() != car->lane()) lanes.push_back(car->lane());
        Vec3 p = car->transform().position();
        worst = std::max(worst, offLoop(p));
        // Close to a side running along x and one running along z at once, so the straights do not
        // count as corners.
        bool nearCorner = (std::fabs(p.x) < 1.5f || std::fabs(p.x - 40) < 1.5f) && (std::fabs(p.z) < 1.5f || std::fabs(p.z - 40) < 1.5f);
        if (nearCorner) fastestInCorner = std::max(fastestInCorner, car->speed());
        fastest = std::max(fastest, car->speed());
        // It faces the way it moves.
        Vec3 moved = p - last;
        // Below 5 cm in a step, which is 2.5 m/s, the direction of movement is too small a
        // difference to judge by. A dot product of 0.97 allows about 14 degrees between heading
        // and path.
        if (moved.length() > 0.05f) {
            EXPECT_GT(Vec3::dot(car->transform().forward(), moved.normalized()), 0.97f) << i;
        }
        last = p;
    }
    std::vector<int> expect = {laneOf("A", "B"), laneOf("B", "C"), laneOf("C", "D"), laneOf("D", "A"), laneOf("A", "B")};
    // At least, not exactly: a car that gets further than the first lane of its second lap is fine
    // too.
    ASSERT_GE(lanes.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) EXPECT_EQ(lanes[i], expect[i]) << "lane " << i;
    // A circular corner of radius 5 would pass 5 - 5 * 0.707 = 1.46 m from both sides at its
    // middle; 1.9 leaves some room above that.
    EXPECT_LT(worst, 1.9f) << "the corner curves cut at most a little inside";
    EXPECT_NEAR(fastest, car->cruiseSpeed, 0.01f);
    EXPECT_LT(fastestInCorner, 0.75f * car->cruiseSpeed);
}

TEST_F(Traffic, ACarStopsBehindAStoppedCarAndGoesOnWhenItMoves) {
    open({loop(), carAt("Lead", {30, 0, 0}), carAt("Follow", {5, 0, 0})});
    TrafficVehicle* lead = vehicle("Lead");
    TrafficVehicle* follow = vehicle("Follow");
    // Lets both cars take their place on the lane before the lead is halted.
    steps(1);
    lead->halt();
    seconds(6);
    // Lane A to B starts at x = 0, so the distance along it equals x.
    EXPECT_NEAR(lead->distanceOnLane(), 30.0f, 0.01f);
    EXPECT_EQ(follow->lane(), lead->lane());
    EXPECT_LT(follow->speed(), 0.05f);
    // 1 stands for a vehicle ahead on the lane; the obstacle test expects 2 for things that are no
    // traffic vehicles.
    EXPECT_EQ(follow->blockedBy(), 1);
    // Distances are taken at the cars' centres, so half of each length comes off to get the space
    // from bumper to bumper.
    float gap = lead->distanceOnLane() - follow->distanceOnLane() - 0.5f * (lead->length + follow->length);
    EXPECT_NEAR(gap, follow->gap, 0.5f);
    lead->resume();
    seconds(3);
    EXPECT_GT(follow->speed(), 3.0f);
    EXPECT_GT(lead->transform().position().x, 38.0f);
}

// One kind of thing to stand in the way. PrintTo makes a failing case show its components as JSON
// in place of raw bytes.
struct Obstacle {
    const char* name;
    json components;
    friend void PrintTo(const Obstacle& o, std::ostream* os) { *os << o.components.dump(); }
};
class TrafficObstacle : public Traffic, public testing::WithParamInterface<Obstacle> {};

TEST_P(TrafficObstacle, ACarBrakesForWhatStandsOnItsLaneAndGoesOnWhenItIsGone) {
    // 0.6 m beside the lane's centre, still within the car's half width of 0.9 m, so a probe along
    // the centre line alone could miss the thin post. A height of 1.8 m centred at y = 0.9 puts
    // its foot on the ground, whose top is at y = 0.
    json thing = {{"name", "Thing"}, {"position", {25, 0.9, 0.6}}, {"components", GetParam().components}};
    open({loop(), {{"name", "Ground"}, {"position", {20, -0.5, 20}},
                   {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {100, 1, 100}}}}}}}},
          thing, carAt("Car", {5, 0, 0})});
    TrafficVehicle* car = vehicle("Car");
    seconds(6);
    EXPECT_LT(car->speed(), 0.05f);
    EXPECT_EQ(car->blockedBy(), 2);
    float nose = car->transform().position().x + 0.5f * car->length;
    // The box is 1 m wide around x = 25, so its near face is at 24.5. The lower bound makes sure
    // the car stopped because of it and not somewhere far short.
    EXPECT_LT(nose, 24.5f);
    EXPECT_GT(nose, 24.5f - car->gap - 1.0f);
    engine::destroy(eng().find("Thing"));
    seconds(3);
    // Beyond x = 25, so the car has driven over the spot where the thing stood.
    EXPECT_GT(car->transform().position().x, 28.0f);
}

// The three kinds differ in their body: one that physics moves, a collider with no body at all,
// and a kinematic one. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TrafficObstacle,
    testing::Values(
        Obstacle{"BoxOnTheGround", json::array({{{"type", "BoxCollider"}, {"fields", {{"size", {1, 1.8, 1}}}}},
                                                {{"type", "Rigidbody"}, {"fields", {{"mass", 20}}}}})},
        Obstacle{"StaticPost", json::array({{{"type", "CapsuleCollider"}, {"fields", {{"radius", 0.3}, {"height", 1.8}}}}})},
        Obstacle{"WalkerOffCentre", json::array({{{"type", "CapsuleCollider"}, {"fields", {{"radius", 0.3}, {"height", 1.8}}}},
                                                 {{"type", "Rigidbody"}, {"fields", {{"isKinematic", true}}}}})}),
    [](const testing::TestParamInfo<Obstacle>& i) { return std::string(i.param.name); });

TEST_F(Traffic, ACarTurnsAtAJunctionOnItsLane) {
    // With one way out of "N in" the car has no choice to make, which fixes its route.
    open({crossing({"../E out"}), carAt("Car", {2, 0, -20})});
    TrafficVehicle* car = vehicle("Car");
    bool held = false;
    for (int i = 0; i < 50 * 10; ++i) {
        steps(1);
        if (net().lanes()[static_cast<size_t>(car->lane())].junction == 0) {
            // The check below says nothing if the car is never seen in the crossing; held proves
            // that it was.
            held = held || car->heldJunction_ == 0;
            EXPECT_EQ(car->heldJunction_, 0) << "inside the crossing without holding it";
        }
    }
    EXPECT_TRUE(held);
    EXPECT_EQ(car->lane(), laneOf("X/E out", "East end"));
    Vec3 p = car->transform().position();
    EXPECT_NEAR(p.z, -2.0f, 0.01f);
    EXPECT_GT(p.x, 25.0f);
    EXPECT_GT(car->transform().forward().x, 0.99f);
    // Counted after the car is on the eastern arm; a hold left behind would keep other cars
    // waiting.
    EXPECT_EQ(sys->junctionHolders(0), 0) << "it let go of the crossing";
}

TEST_F(Traffic, CrossingCarsTakeTheJunctionInTurnAndBothGetThrough) {
    // Both start 12 m before their entry (-16 to -4, and 16 to 4), so they arrive together and
    // compete for the crossing. Their straight paths meet at (2, 2).
    open({crossing({"../N out"}, {"../W out"}), carAt("From south", {2, 0, -16}), carAt("From east", {16, 0, 2})});
    TrafficVehicle* a = vehicle("From south");
    TrafficVehicle* b = vehicle("From east");
    float closest = 1e9f;
    bool bothInside = false;
    for (int i = 0; i < 50 * 14; ++i) {
        steps(1);
        closest = std::min(closest, (a->transform().position() - b->transform().position()).length());
        bool ina = net().lanes()[static_cast<size_t>(a->lane())].junction == 0;
        bool inb = net().lanes()[static_cast<size_t>(b->lane())].junction == 0;
        bothInside = bothInside || (ina && inb);
    }
    // Taking turns has to hold at every step of the run, and the positions checked after it show
    // that neither car was left waiting.
    EXPECT_FALSE(bothInside);
    EXPECT_GT(closest, 3.0f);
    EXPECT_GT(a->transform().position().z, 25.0f);
    EXPECT_LT(b->transform().position().x, -25.0f);
}

TEST_F(Traffic, AWreckLiesThereUntilTakenToTheParkingPositionAndComesBackRepaired) {
    open({loop(), carAt("Car", {10, 0, 0}),
          {{"name", "Spawner"}, {"position", {0, 0, -200}},
           {"components", {{{"type", "TrafficSpawner"}, {"fields", {{"returnDelay", 1}}}}}}}});
    TrafficVehicle* car = vehicle("Car");
    MeshRenderer* look = car->gameObject().transform().find("Body")->gameObject().getComponent<MeshRenderer>();
    // Kept as a copy, because the renderer's material is replaced while the car is a wreck and has
    // to equal this one after the repair.
    const Material own = look->material();
    seconds(1);
    // Damage adds up: 60 leaves the car driving, 110 in total wrecks it.
    car->applyDamage(60);
    EXPECT_EQ(car->state(), State::Driving);
    car->applyDamage(50);
    EXPECT_EQ(car->state(), State::Wrecked);
    EXPECT_FALSE(car->body()->isKinematic) << "a wreck is a physical body";
    EXPECT_EQ(look->material(), car->wreckMaterial);
    steps(2);
    EXPECT_GT(car->body()->velocity().y, 1.0f) << "thrown up by the blast";
    seconds(1.2);  // wreckSeconds, and nothing sees it (no camera)
    EXPECT_EQ(car->state(), State::Parked);
    EXPECT_LT((car->transform().position() - Vec3{0, 0, -200}).length(), 0.01f);
    EXPECT_TRUE(car->body()->isKinematic);
    EXPECT_EQ(car->hitPoints, car->maxHitPoints);
    EXPECT_EQ(look->material(), own);
    // Longer than the returnDelay of 1 s. The car must then be back on the loop's lanes, not at
    // the parking position 200 m away.
    seconds(1.6);
    EXPECT_EQ(car->state(), State::Driving);
    EXPECT_LT(offLoop(car->transform().position()), 0.01f);
    EXPECT_EQ(sys->live(PopulationKind::Vehicle), 1) << "recycled, never gone";
}

TEST_F(Traffic, ACarMovedToTheParkingPositionIsParkedAndBroughtBack) {
    open({loop(), carAt("Car", {10, 0, 0}),
          {{"name", "Spawner"}, {"position", {0, 0, -200}},
           {"components", {{{"type", "TrafficSpawner"}, {"fields", {{"returnDelay", 2}}}}}}}});
    TrafficVehicle* car = vehicle("Car");
    seconds(0.5);
    car->halt();  // as a damage component of the game does
    seconds(0.5);
    // One metre beside the parking position, so being close to it has to be enough to count as
    // parked.
    car->transform().setPosition(TrafficSpawner::find()->parkingPosition() + Vec3{1, 0, 0});
    steps(1);
    EXPECT_EQ(car->state(), State::Parked);
    // With the step above this stays under the returnDelay of 2 s; the further second passes it.
    seconds(1.5);
    EXPECT_EQ(car->state(), State::Parked) << "it waits its delay";
    seconds(1);
    EXPECT_EQ(car->state(), State::Driving);
}

TEST_F(Traffic, CountsStayRightAsVehiclesAreWreckedDestroyedAndToppedUpOutOfSight) {
    // The camera looks along the block's south side from its west end.
    open({loop(),
          {{"name", "Camera"}, {"position", {-10, 3, 0}}, {"rotation", {0, 90, 0}}, {"components", {{{"type", "Camera"}}}}},
          {{"name", "Spawner"}, {"position", {0, 0, -200}}, {"components", {{{"type", "TrafficSpawner"}}}}},
          {{"name", "Population"},
           {"components", {{{"type", "PopulationManager"},
                            {"fields", {{"vehicles", 3}, {"vehicleTemplates", {"@car"}}, {"interval", 0.5},
                                        {"nearDistance", 5}, {"sightDistance", 200}}}}}}}});
    // Vehicles met so far. It limits the sight check to a car's first appearance, since later it
    // may well drive into view.
    std::vector<Ref<TrafficVehicle>> seen;
    // Has to run after every single step, while a new car is still next to the place where it was
    // brought in.
    auto watch = [&] {
        for (TrafficVehicle* v : sys->vehicles()) {
            bool known = false;
            for (auto& r : seen) known |= r.get() == v;
            if (known) continue;
            seen.emplace_back(v);
            EXPECT_TRUE(sys->outOfSight(v->transform().position())) << "brought in where the camera sees it";
        }
    };
    for (int i = 0; i < 50 * 4; ++i) {
        steps(1);
        watch();
    }
    EXPECT_EQ(sys->live(PopulationKind::Vehicle), 3);
    EXPECT_EQ(sys->vehicles().size(), 3u);
    sys->vehicles()[0]->wreck();
    for (int i = 0; i < 50 * 3; ++i) {
        steps(1);
        watch();
    }
    EXPECT_EQ(sys->live(PopulationKind::Vehicle), 3) << "a wreck is recycled, not replaced";
    EXPECT_EQ(sys->vehicles().size(), 3u);
    // Destroying the car runs its member's onDestroy(), which takes it off the count; one step
    // later the count is 2, before the manager has filled the gap.
    engine::destroy(&sys->vehicles()[1]->gameObject());
    steps(1);
    EXPECT_EQ(sys->live(PopulationKind::Vehicle), 2);
    for (int i = 0; i < 50 * 2; ++i) {
        steps(1);
        watch();
    }
    EXPECT_EQ(sys->live(PopulationKind::Vehicle), 3);
    // Three at the start and one for the destroyed car. A fifth would mean that the wreck had been
    // replaced by a new object.
    EXPECT_EQ(seen.size(), 4u);
}

TEST_F(Traffic, ATemplateThatNeverJoinsTheCountsIsRefusedOnce) {
    open({loop(), {{"name", "Population"},
                   {"components", {{{"type", "PopulationManager"},
                                    {"fields", {{"vehicles", 5}, {"vehicleTemplates", {"@stray"}}, {"interval", 0.2}}}}}}}});
    LogCapture log;
    // About 15 intervals of 0.2 s with five vehicles wanted: without the refusal, copies that are
    // not counted would keep coming. One copy and one message remain.
    seconds(3);
    EXPECT_EQ(sys->vehicles().size(), 1u);
    EXPECT_EQ(log.count("population manager 'Population': a copy of 'Stray' did not join the population as a traffic vehicle "
                        "(its template needs a member that joins the counts); no more are brought in"),
              1);
}

TEST_F(Traffic, PedestriansAreBroughtInAtAPathPointAndToldItsRoute) {
    json route = {{"name", "Route"}, {"children", json::array()}};
    // Four points 5 m apart under one parent; the parent is the route a walker is told of.
    for (int i = 0; i < 4; ++i)
        route["children"].push_back({{"name", "P" + std::to_string(i)}, {"position", {i * 5, 0, 60}},
                                     {"components", {{{"type", "PathPoint"}}}}});
    open({route, {{"name", "Population"},
                  {"components", {{{"type", "PopulationManager"},
                                   {"fields", {{"pedestrians", 2}, {"pedestrianTemplates", {"@walker"}}, {"interval", 0.2}}}}}}}});
    seconds(1);
    EXPECT_EQ(sys->live(PopulationKind::Pedestrian), 2);
    auto walkers = eng().findObjectsOfType<traffic_test::TrafficTestWalker>();
    ASSERT_EQ(walkers.size(), 2u);
    for (auto* w : walkers) {
        ASSERT_TRUE(w->route);
        EXPECT_EQ(w->route->gameObject().name(), "Route");
        ASSERT_GE(w->first, 0);
        // first is an index among the route's children. The test walker does not move by itself,
        // so it still stands where it was put.
        Vec3 at = w->route->child(w->first)->position();
        EXPECT_LT((w->transform().position() - at).length(), 0.01f) << "brought in at the point it starts from";
    }
}

TEST_F(Traffic, AChaseVehicleTakesTheWayTowardItsTarget) {
    for (const char* goal : {"East end", "West end", "North end"}) {
        // A fresh scene for every goal, so the chaser starts from the same place each time and
        // only the target differs.
        open({crossing(), carAt("Chaser", {2, 0, -20})});
        TrafficVehicle* car = vehicle("Chaser");
        car->chase = true;
        car->chaseTarget = &eng().find(std::string("Roads/") + goal)->transform();
        seconds(12);
        // Compares the node at the end of the car's present lane, which is the goal itself once
        // the car is on the right arm.
        EXPECT_EQ(net().nodes()[static_cast<size_t>(net().lanes()[static_cast<size_t>(car->lane())].to)].name, goal);
    }
}

TEST_F(Traffic, DebrisIsRemovedOnlyOnceItsTimeIsUpAndNoOneSeesIt) {
    open({{{"name", "Camera"}, {"position", {0, 2, -10}}, {"components", {{{"type", "Camera"}}}}},
          {{"name", "Wreck"}, {"position", {0, 0, 10}}, {"components", {{{"type", "TrafficWreck"}, {"fields", {{"lifetime", 2}}}}}}},
          {{"name", "Population"}, {"components", {{{"type", "PopulationManager"}, {"fields", {{"nearDistance", 5}}}}}}}});
    // Twice the lifetime has passed, so being in view is what keeps the wreck. At 20 m from the
    // camera it is well outside the nearDistance of 5.
    seconds(4);
    EXPECT_NE(eng().find("Wreck"), nullptr) << "in view";
    // Half a turn puts the wreck behind the camera without changing its distance, so sight is the
    // one condition that changes.
    eng().find("Camera")->transform().setEulerAngles({0, 180, 0});
    seconds(1.2);
    EXPECT_EQ(eng().find("Wreck"), nullptr);
}
