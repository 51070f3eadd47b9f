// The living city of the real "GamePlay" scene: its traffic spawner and
// parking position, traffic that drives its streets without running into
// itself, civilians on their rounds, and the population topped up unseen.
#include "GameTestSupport.h"
#include "actors/CarDamage.h"
#include "actors/CarDamageNew.h"
#include "actors/CiviliansAI.h"
#include "platform/physics/SphereCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/traffic/PopulationManager.h"
#include "platform/traffic/TrafficSpawner.h"
#include "platform/traffic/TrafficSystem.h"
#include "platform/traffic/TrafficVehicle.h"

using namespace engine;
using game_tests::GameTest;

namespace {

// Every test calls open() first: it picks the level and only then fills sys, which is null until
// that point.
class City : public GameTest {
protected:
    void open(int level) {
        set(progress::kCurrentLevel, level);
        // The level key is stored before the scene opens, because the manager chooses its level
        // from the stored keys. One frame then runs before the traffic system is asked for.
        openGamePlay();
        frames(1);
        sys = TrafficSystem::get();
        ASSERT_NE(sys, nullptr);
    }
    TrafficSystem* sys = nullptr;
};

}  // namespace

TEST_F(City, TheManagerKnowsTheScenesSpawnerAndKeepsItsParkingPosition) {
    open(3);
    ASSERT_NE(gm->g.get(), nullptr);
    EXPECT_EQ(gm->g.get(), TrafficSpawner::find());
    EXPECT_EQ(gm->unusedCar, gm->g->parkingPosition());
}

TEST_F(City, TrafficDrivesTheStreetsWithoutRunningIntoItselfAndCiviliansWalkTheirRounds) {
    open(3);
    PopulationManager* pop = sys->population();
    ASSERT_NE(pop, nullptr);
    // The city is at full strength after a single frame, so the live counts can be compared with
    // the manager's targets at once.
    EXPECT_EQ(sys->live(PopulationKind::Vehicle), pop->vehicles);
    EXPECT_EQ(sys->live(PopulationKind::Pedestrian), pop->pedestrians);
    EXPECT_EQ(static_cast<int>(sys->vehicles().size()), pop->vehicles);
    std::vector<Vec3> start;
    // start[i] belongs to vehicles()[i]. The comparison at the end relies on the list keeping its
    // order and size for the whole run.
    for (TrafficVehicle* v : sys->vehicles()) start.push_back(v->transform().position());
    // How far each civilian walks (a round can bring it back where it began).
    auto walkers = eng().findObjectsOfType<CiviliansAI>();
    std::vector<Vec3> walkersAt;
    for (CiviliansAI* c : walkers) walkersAt.push_back(c->transform().position());
    // walkers, walkersAt and walkedFor share one index: the civilian, its position at the last
    // sample and the metres added up so far.
    std::vector<float> walkedFor(walkers.size(), 0.0f);
    float closest = 1e9f;
    // 1800 frames make 30 s. Positions are sampled on every tenth frame, starting with the first,
    // which gives 180 samples.
    for (int i = 0; i < 60 * 30; ++i) {
        frames(1);
        if (i % 10) continue;
        for (size_t w = 0; w < walkers.size(); ++w) {
            const Vec3 p = walkers[w]->transform().position();
            // Adding up the short steps measures the path and not the displacement, so a civilian
            // that ends where it began still gets its full distance. Corners between two samples
            // are cut, so the sum can only come out too short.
            walkedFor[w] += (p - walkersAt[w]).length();
            walkersAt[w] = p;
        }
        const auto& vs = sys->vehicles();
        // Starting b after a looks at each pair once. Both cars must be driving, so one that is
        // not cannot lower the minimum. The distance is between the two transform positions, not
        // between the bodies.
        for (size_t a = 0; a < vs.size(); ++a)
            for (size_t b = a + 1; b < vs.size(); ++b)
                if (vs[a]->driving() && vs[b]->driving())
                    closest = std::min(closest, (vs[a]->transform().position() - vs[b]->transform().position()).length());
    }
    EXPECT_GT(closest, 2.0f) << "two cars ran into each other";
    int moved = 0;
    // This is the straight line from the start, so a car that has driven a loop back counts as not
    // moved. That is why three quarters are enough; the division rounds down, so 10 cars would
    // need 7.
    for (size_t i = 0; i < start.size(); ++i)
        moved += (sys->vehicles()[i]->transform().position() - start[i]).length() > 20 ? 1 : 0;
    EXPECT_GE(moved, static_cast<int>(start.size()) * 3 / 4) << "most cars got somewhere in 30 s";
    int walked = 0;
    for (float d : walkedFor) walked += d > 20 ? 1 : 0;
    // No civilian may be stuck: more than 20 m in 30 s asks for an average of about 0.7 m/s from
    // each of them.
    EXPECT_EQ(walked, static_cast<int>(walkers.size()));
}

TEST_F(City, ADeadCivilianIsReplacedWhereThePlayerCannotSeeIt) {
    open(3);
    auto walkers = eng().findObjectsOfType<CiviliansAI>();
    ASSERT_FALSE(walkers.empty());
    const int full = sys->live(PopulationKind::Pedestrian);
    walkers[0]->GetDamage(1000);
    // After this wait the dead civilian has left the count and its replacement has not yet come,
    // so the count must be exactly one short.
    seconds(2.6);
    EXPECT_EQ(sys->live(PopulationKind::Pedestrian), full - 1);
    // The loop allows 10 s but stops in the frame in which the count is full again. The newcomer
    // is therefore judged where it appeared, before it can walk into view.
    for (int i = 0; i < 60 * 10 && sys->live(PopulationKind::Pedestrian) < full; ++i) frames(1);
    EXPECT_EQ(sys->live(PopulationKind::Pedestrian), full);
    for (CiviliansAI* c : eng().findObjectsOfType<CiviliansAI>()) {
        bool old = false;
        // The earlier pointers are compared by address and not followed, since the dead civilian's
        // object may be gone by now.
        for (CiviliansAI* w : walkers) old |= w == c;
        if (old) continue;
        EXPECT_TRUE(sys->outOfSight(c->transform().position()));
        ASSERT_NE(c->path.get(), nullptr);
        // A replacement must walk one of the scene's own rounds, which hang under "Paths".
        EXPECT_EQ(c->path->parent()->gameObject().name(), "Paths");
    }
}

TEST_F(City, WreckedCarsOfEveryKindComeBackIntoTrafficUnseen) {
    open(3);
    PopulationManager* pop = sys->population();
    ASSERT_NE(pop, nullptr);
    // One car of each kind wrecked the way the weapons do it.
    std::vector<TrafficVehicle*> wrecked;
    TrafficVehicle* plain = nullptr;  // the kit's own, with hit points
    // CarDamageNew is looked for on the vehicle's own object and CarDamage on its children too. A
    // car with neither takes damage through TrafficVehicle itself; the last such car is used.
    for (TrafficVehicle* v : sys->vehicles())
        if (!v->getComponent<CarDamageNew>() && !v->gameObject().getComponentInChildren<CarDamage>()) plain = v;
    auto* withBody = eng().findObjectOfType<CarDamage>();
    auto* withSensor = eng().findObjectOfType<CarDamageNew>();
    ASSERT_TRUE(plain && withBody && withSensor);
    plain->applyDamage(plain->hitPoints + 1);
    withBody->ReduceEnemyHealth(CarDamage::kFullHealth);
    withSensor->ReduceEnemyHealth(CarDamageNew::kFullHealth);
    // The three kinds reach their TrafficVehicle differently: directly, from a parent of the
    // damage component, or on the same object. No frame runs in between, so each must stop driving
    // within the damage call itself.
    for (TrafficVehicle* v : {plain, withBody->gameObject().getComponentInParent<TrafficVehicle>(), withSensor->getComponent<TrafficVehicle>()}) {
        ASSERT_NE(v, nullptr);
        EXPECT_FALSE(v->driving());
        wrecked.push_back(v);
    }
    auto drivingNow = [&] {
        int n = 0;
        for (TrafficVehicle* v : sys->vehicles()) n += v->driving() ? 1 : 0;
        return n;
    };
    // Exactly three fewer: the wrecks have stopped and no other car has.
    EXPECT_EQ(drivingNow(), pop->vehicles - 3);
    // Each is taken away and brought back whole where the player cannot see it.
    std::vector<bool> back(wrecked.size(), false);
    // At most 3600 frames, or 60 s, and fewer once all three are back.
    for (int i = 0; i < 60 * 60 && std::find(back.begin(), back.end(), false) != back.end(); ++i) {
        frames(1);
        for (size_t w = 0; w < wrecked.size(); ++w) {
            // Each car is checked for sight once, in the first frame it drives again. Later it may
            // drive into view like any other car.
            if (back[w] || !wrecked[w]->driving()) continue;
            back[w] = true;
            EXPECT_TRUE(sys->outOfSight(wrecked[w]->transform().position())) << "came back in sight";
        }
    }
    EXPECT_EQ(back, std::vector<bool>(wrecked.size(), true)) << "a wrecked car never came back";
    // The same component pointers are read as before the damage, so a wreck has to be restored in
    // place; a new car put in its stead would not meet these checks.
    EXPECT_EQ(withBody->health, CarDamage::kFullHealth);
    EXPECT_EQ(withSensor->health, CarDamageNew::kFullHealth);
    EXPECT_EQ(plain->hitPoints, plain->maxHitPoints);
    EXPECT_EQ(static_cast<int>(sys->vehicles().size()), pop->vehicles);
}

TEST_F(City, NothingLeavesTheCityOverItsEdge) {
    // The ground ends 80 m out on every side; what runs at the edge (the
    // player, an enemy, a wreck thrown by a blast) stays on it.
    open(3);
    const Vec3 outward[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
    std::vector<Rigidbody*> balls;
    for (const Vec3& d : outward) {
        GameObject* ball = eng().createObject("Ball");
        // Each ball starts 74 m out and 11 m to the side, as the swapped x and z show: for {1, 0,
        // 0} the position is {74, 1, 11}.
        ball->transform().setPosition(d * 74.0f + Vec3{d.z * 11.0f, 1.0f, d.x * 11.0f});
        ball->addComponent<SphereCollider>();
        auto* body = ball->addComponent<Rigidbody>();
        // At 15 m/s the remaining 6 m to the edge take about 0.4 s, so the 3 s below leave ample
        // time to go over it.
        body->setVelocity(d * 15.0f);
        balls.push_back(body);
    }
    seconds(3);
    for (size_t i = 0; i < balls.size(); ++i) {
        const Vec3 p = balls[i]->transform().position();
        EXPECT_GT(p.y, -0.5f) << "ball " << i << " fell off the city";
        // The dot product is the distance along the ball's own outward direction, so drifting
        // along the edge does not matter.
        EXPECT_LT(Vec3::dot(p, outward[i]), 80.0f) << "ball " << i;
    }
}

TEST_F(City, WithNoLevelToStartTheCityHasItsCiviliansAlone) {
    // Level 31 lies beyond the free mode level, 30, so nothing starts and the robot stays
    // inactive, while the traffic system and its civilians still run.
    open(31);
    EXPECT_FALSE(obj("Players/Robot")->activeSelf());
    auto walkers = eng().findObjectsOfType<CiviliansAI>();
    EXPECT_EQ(static_cast<int>(walkers.size()), sys->population()->pedestrians);
    Vec3 from = walkers[0]->transform().position();
    seconds(5);
    EXPECT_GT((walkers[0]->transform().position() - from).length(), 4.0f);
}
