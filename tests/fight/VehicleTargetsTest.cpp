// The city's traffic cars as targets, through the real templates, weapons,
// physics and the traffic kit: CarDamage bodies ("Car") wrecked by missiles
// and crush volumes, CarDamageNew cars wrecked through their "Player Sensor",
// the kit's own vehicles ("TrafficCar") losing hit points to bullets and
// blasts, and every wreck going back to the parking position and into traffic.
#include "FightArena.h"
#include "actors/CarDamage.h"
#include "actors/CarDamageNew.h"
#include "actors/CiviliansAI.h"
#include "actors/MinimapItem.h"
#include "combat/MissileMover.h"
#include "platform/Log.h"
#include "platform/render/MeshRenderer.h"
#include "platform/traffic/TrafficSpawner.h"
#include "platform/traffic/TrafficVehicle.h"
#include "player/PlayerShootingControls.h"

using namespace engine;
using namespace fight_test;
using State = TrafficVehicle::State;

namespace {

// Far below and behind the lane loop, so a car within half a unit of this point can only have been
// parked, not driven there.
const Vec3 kParking{0, -30, -200};

class FightVehicleTargets : public FightArena {
protected:
    // The robot at (0, 0, -40) facing +z; a lane loop round a block ahead of
    // it, from (-20, 0) east to (20, 0), north to (20, 40) and back.
    void open(json extra = json::array(), bool spawner = true) {
        json roads = {{"name", "Roads"}, {"components", {{{"type", "RoadNetwork"}}}}, {"children", json::array()}};
        const Vec3 corners[] = {{-20, 0, 0}, {20, 0, 0}, {20, 0, 40}, {-20, 0, 40}};
        // Each node links to its next sibling by a relative path. The modulo closes the loop: for
        // i = 3 the link is "../N0".
        for (int i = 0; i < 4; ++i)
            roads["children"].push_back({{"name", "N" + std::to_string(i)}, {"position", {corners[i].x, 0, corners[i].z}},
                                         {"components", {{{"type", "RoadNode"}, {"fields", {{"next", {"../N" + std::to_string((i + 1) % 4)}}}}}}}});
        extra.push_back(roads);
        // The spawner's own position is the parking place the tests compare with. Its returnDelay
        // of 1 is what the waits for State::Driving have to outlast.
        if (spawner)
            extra.push_back({{"name", "Spawner"}, {"position", {kParking.x, kParking.y, kParking.z}},
                             {"components", {{{"type", "TrafficSpawner"}, {"fields", {{"returnDelay", 1}}}}}}});
        openArena({0, 0, -40}, extra);
        // One frame passes before a test touches anything, so times counted in a test begin one
        // frame after the scene opened.
        frames(1);
    }
    // The quarter turn lines the car up with the x axis, along which the lane from N0 to N1 runs
    // at z = 0.
    static json car(const char* templ, const char* name, Vec3 at) {
        return {{"template", templ}, {"name", name}, {"position", {at.x, at.y, at.z}}, {"rotation", {0, 90, 0}}};
    }
    TrafficVehicle* vehicle(const char* name) { return eng().find(name)->getComponent<TrafficVehicle>(); }
    // The shot is turned along the line from its start to its target. The two points must differ,
    // since their difference is normalized.
    GameObject* fire(const char* templ, Vec3 from, Vec3 toward) {
        Quat facing = Quat::lookRotation((toward - from).normalized());
        return instantiate(*eng().scenes().loadTemplate(templ), from, facing);
    }
    int rootsNamed(const std::string& n) {
        int k = 0;
        // An object already marked destroyed can still be listed among the roots, so it is left
        // out. Children are not counted: a blast parented to something else would be missed.
        for (GameObject* r : eng().roots()) k += !r->isDestroyed() && r->name() == n ? 1 : 0;
        return k;
    }
    // Turns the camera away, so the kit may bring cars back anywhere.
    void lookAway() { eng().find("Main Camera")->transform().setEulerAngles({20, 180, 0}); }
};

}  // namespace

// Follows one car through the whole cycle: hit, wrecked, parked, back in traffic and wreckable
// again. Each stage starts from the state the previous one left, so the order of the blocks
// matters.
TEST_F(FightVehicleTargets, FourMissilesWreckACarThatIsParkedAfterThreeSecondsAndWholeAgain) {
    open(json::array({car("traffic_car_damage", "Car", {0, 0, 0})}));
    TrafficVehicle* v = vehicle("Car");
    v->halt();  // a still target
    CarDamage* cd = eng().find("Car/Body")->getComponent<CarDamage>();
    MeshRenderer* look = eng().find("Car/Body")->getComponent<MeshRenderer>();
    // Taken before the first hit, because wrecking swaps the material for damageMat[0] and
    // recycling has to bring this one back.
    const Material own = look->material();
    seconds(2.1);
    EXPECT_TRUE(cd->addedBox()->isTrigger) << "the added box turns into a trigger 2 s after the first frame";

    LogCapture log;
    const int before = ui->currentPoints;
    // A negative value means not wrecked yet. Only the first frame that finds the car dead sets
    // it, so the rest of the 24-frame wait does not shift the moment the 3 s are counted from.
    double wreckedAtTime = -1;
    for (int i = 1; i <= 4; ++i) {
        fire("missile_player", {0, 0.8f, -8}, {0, 0.8f, 0});
        for (int f = 0; f < 24; ++f) {
            frames(1);
            if (cd->isDead() && wreckedAtTime < 0) wreckedAtTime = Time::time();
        }
        // Each missile takes 10, giving 30, 20, 10 and 0. The car dies at exactly 0, so the fourth
        // missile is the one that wrecks it.
        EXPECT_FLOAT_EQ(cd->health, 40 - 10.0f * i);
        EXPECT_EQ(cd->isDead(), i == 4) << "missile " << i;
    }
    // One line per missile shows that a single missile does not hit the car twice.
    EXPECT_EQ(log.count("Reduce Health Car"), 4);
    EXPECT_EQ(ui->currentPoints, before + cd->destroyPoints);
    EXPECT_EQ(rootsNamed("CarBlast"), 1);
    EXPECT_EQ(look->material(), cd->damageMat[0]);
    EXPECT_TRUE(v->body()->isKinematic);
    const Vec3 wreckedAt = eng().find("Car")->transform().position();

    // Wrecked: more hits credit nothing.
    fire("missile_player", {0, 0.8f, -8}, {0, 0.8f, 0});
    seconds(0.4);
    EXPECT_EQ(ui->currentPoints, before + cd->destroyPoints);
    EXPECT_LT((eng().find("Car")->transform().position() - wreckedAt).length(), 0.01f) << "stopped where it was wrecked";

    // The wait is reckoned from the moment of wrecking, whatever time the checks above used up.
    // This look falls at 2.95 s and the next at 3.05 s, one on each side of the 3 s limit.
    seconds(wreckedAtTime + 2.95 - Time::time());
    EXPECT_TRUE(cd->isDead()) << "wrecked for 3 s";
    seconds(0.1);
    EXPECT_FALSE(cd->isDead());
    EXPECT_FLOAT_EQ(cd->health, 40);
    EXPECT_EQ(look->material(), own);
    EXPECT_EQ(rootsNamed("CarBlast"), 0);
    EXPECT_LT((eng().find("Car")->transform().position() - kParking).length(), 0.5f);
    // The car is already at the parking position, but its state is read only after two physics
    // steps.
    steps(2);
    EXPECT_EQ(v->state(), State::Parked);

    lookAway();
    seconds(2);
    EXPECT_EQ(v->state(), State::Driving) << "brought back into traffic";
    // 30 leaves 10, and the next 10 reaches 0. A car that came back with 30 or less would die at
    // the first call, and one with more than 40 would survive the second.
    cd->ReduceEnemyHealth(30);
    EXPECT_FALSE(cd->isDead());
    cd->ReduceEnemyHealth(10);
    EXPECT_TRUE(cd->isDead()) << "40 again after recycling";
}

TEST_F(FightVehicleTargets, OneCrushWrecksACarAtOnceAndCreditsItOnce) {
    open(json::array({car("traffic_car_damage", "Car", {0, 0, 0}),
                      {{"name", "Crusher"}, {"position", {0, 4, 0}},
                       {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {1.5, 1, 1.5}}}}},
                                       {{"type", "Rigidbody"}, {"fields", {{"mass", 200}}}},
                                       {{"type", "Destroy"}}}}}}));
    vehicle("Car")->halt();
    CarDamage* cd = eng().find("Car/Body")->getComponent<CarDamage>();
    const int before = ui->currentPoints;
    // Long enough for the crusher to fall from a height of 4, yet shorter than the 3 s a wreck
    // lasts, so the car is still seen wrecked.
    seconds(1.5);
    EXPECT_TRUE(cd->isDead());
    // At least 100 is taken from the 40. The check is an upper bound because a crusher resting on
    // the car may count more than once, while the points below must still be credited once.
    EXPECT_LE(cd->health, -60);
    EXPECT_EQ(ui->currentPoints, before + cd->destroyPoints);
}

TEST_F(FightVehicleTargets, ASensorCarMovesItsSensorOnceAndAMeleeBlowWrecksIt) {
    open(json::array({car("traffic_car_sensor", "Car", {0, 0, 0})}));
    vehicle("Car")->halt();
    CarDamageNew* cd = eng().find("Car")->getComponent<CarDamageNew>();
    Transform* sensor = eng().find("Car/Player Sensor") ? &eng().find("Car/Player Sensor")->transform() : nullptr;
    ASSERT_NE(sensor, nullptr);
    const float z0 = sensor->localPosition().z;
    // The two waits bracket the 2 s mark: after 1.8 s the sensor has been found but not moved,
    // after 2.2 s it has been moved by 4.5.
    seconds(1.8);
    EXPECT_EQ(cd->playerSensor(), sensor) << "found at 0.5 s";
    EXPECT_FLOAT_EQ(sensor->localPosition().z, z0);
    seconds(0.4);
    EXPECT_FLOAT_EQ(sensor->localPosition().z, z0 + 4.5f);
    EXPECT_TRUE(cd->addedBox()->isTrigger) << "SetTrigger ran first, before the repetition was cancelled";
    // The search for the sensor repeats until it is cancelled. Were it still running, each further
    // call could push the sensor on, which the 3 s wait below would show.
    EXPECT_FALSE(cd->isInvoking("PlayerSensor"));
    seconds(3);
    EXPECT_FLOAT_EQ(sensor->localPosition().z, z0 + 4.5f) << "moved once";

    LogCapture log;
    const int before = ui->currentPoints;
    const Vec3 at = eng().find("Car")->transform().position();
    // Created 30 units up, clear of the car, so that no contact happens before the values to
    // compare are stored. As a kinematic trigger it deals its damage without pushing the car.
    GameObject* kick = spawn({{"name", "Kick"}, {"position", {0, 30, 0}},
                              {"components", {{{"type", "BoxCollider"}, {"fields", {{"isTrigger", true}}}},
                                              {{"type", "Rigidbody"}, {"fields", {{"isKinematic", true}}}},
                                              {{"type", "CombatDamage"}, {"fields", {{"damage", 40}}}}}}});
    // The sensor's position is read only now, after its shift. The two steps that follow let the
    // physics find the overlap.
    kick->transform().setPosition(sensor->position());
    steps(2);
    EXPECT_EQ(ui->currentPoints, before + cd->destroyPoints);
    EXPECT_TRUE(eng().find("Car")->getComponent<MinimapItem>()->hidden);
    EXPECT_EQ(rootsNamed("CarWreck"), 1);
    EXPECT_LT((eng().find("CarWreck")->transform().position() - at).length(), 0.01f) << "the wreck is left where it was";
    // Unlike a CarDamage body, which lies wrecked for 3 s, this car leaves a separate CarWreck
    // behind and is itself parked and whole again by the next frame.
    frames(1);
    EXPECT_LT((eng().find("Car")->transform().position() - kParking).length(), 0.5f) << "parked at once";
    EXPECT_FLOAT_EQ(cd->health, 40);
    EXPECT_EQ(log.count("Reduce Health Car"), 0);
    steps(2);
    EXPECT_EQ(vehicle("Car")->state(), State::Parked);
    EXPECT_TRUE(eng().find("Car")->getComponent<MinimapItem>()->hidden) << "stays hidden";
}

TEST_F(FightVehicleTargets, ASensorCarWithNoSpawnerParksAtTheManagersUnusedCarPosition) {
    open(json::array({car("traffic_car_sensor", "Car", {0, 0, 0})}), /*spawner*/ false);
    // Set before the car is wrecked, since parking reads it then. The value differs from kParking,
    // so the two destinations cannot be confused.
    gm->unusedCar = {50, 0, 50};
    CarDamageNew* cd = eng().find("Car")->getComponent<CarDamageNew>();
    frames(1);
    cd->ReduceEnemyHealth(40);
    frames(1);
    EXPECT_LT((eng().find("Car")->transform().position() - gm->unusedCar).length(), 0.01f);
    // The single blow takes all 40 health, so being alive one frame later means the car was
    // restored as it was parked.
    EXPECT_FALSE(cd->isDead());
}

// One row of the table below: a weapon, and what it must do to a kit vehicle and to a civilian
// standing near.
struct KitHit {
    const char* name;
    int how;  // 0 a bullet (its tracer's particle strikes too), 1 the stomp, 2 the crouching slam
    float lost;
    bool civilianHurt;
    // GoogleTest finds this function by argument lookup and prints a failed row as a sentence
    // instead of raw bytes.
    friend void PrintTo(const KitHit& k, std::ostream* os) {
        static const char* const kHow[] = {"bullet", "stomp", "crouching slam"};
        *os << kHow[k.how] << ": the vehicle loses " << k.lost << (k.civilianHurt ? ", the civilian is hurt" : ", the civilian is not");
    }
};
class FightTrafficHits : public FightVehicleTargets, public testing::WithParamInterface<KitHit> {};

TEST_P(FightTrafficHits, TheKitsVehiclesLoseHitPointsAndCiviliansOnlyToTheStomp) {
    const KitHit& h = GetParam();
    // The car stands 10 ahead of the robot and the civilian 6 to its side, on the first point of
    // its path.
    open(json::array({car("traffic_car", "Car", {0, 0, -30}),
                      {{"name", "Walk"}, {"children", {{{"name", "P0"}, {"position", {6, 0, -40}}}, {{"name", "P1"}, {"position", {6, 0, -50}}}}}},
                      {{"template", "civilian"}, {"name", "Walker"}, {"position", {6, 0, -40}},
                       {"overrides", {{"CiviliansAI.path", "Walk"}}}}}));
    TrafficVehicle* v = vehicle("Car");
    v->halt();
    // Well above the largest loss in the table, 1000, so no weapon wrecks the vehicle and the loss
    // can be read straight from what remains.
    v->maxHitPoints = v->hitPoints = 5000;
    frames(1);
    auto* shooter = robot->getComponent<PlayerShootingControls>();
    if (h.how == 0) {
        fire("bullet_player", {0, 0.7f, -36}, {0, 0.7f, -30});
        seconds(0.2);
    } else if (h.how == 1) {
        shooter->StompDamage();
    } else {
        shooter->CrouchingEffect();
    }
    EXPECT_FLOAT_EQ(v->hitPoints, 5000 - h.lost);
    // The civilian is looked at only for the two area attacks. In the bullet row civilianHurt is
    // not tested.
    if (h.how > 0) {
        auto* walker = eng().find("Walker") ? eng().find("Walker")->getComponent<CiviliansAI>() : nullptr;
        ASSERT_NE(walker, nullptr);
        EXPECT_EQ(walker->isDead(), h.civilianHurt);
    }
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Weapons, FightTrafficHits,
                         testing::Values(KitHit{"BulletAndItsTracer", 0, 20, false}, KitHit{"Stomp", 1, 100, true},
                                         KitHit{"CrouchingSlam", 2, 1000, false}),
                         [](const testing::TestParamInfo<KitHit>& i) { return std::string(i.param.name); });

TEST_F(FightVehicleTargets, AKitVehicleShotToPiecesBecomesAWreckUnderABlastAndComesBack) {
    open(json::array({car("traffic_car", "Car", {0, 0, 0})}));
    TrafficVehicle* v = vehicle("Car");
    v->halt();
    // A bullet with its tracer takes 20, as the table above has it, so six shots can take up to
    // 120 hit points.
    for (int i = 0; i < 6; ++i) {
        fire("bullet_player", {0, 0.7f, -6}, {0, 0.7f, 0});
        seconds(0.15);
    }
    EXPECT_EQ(v->state(), State::Wrecked);
    // The kit leaves its wreck to the physics, whereas a wrecked CarDamage car is made kinematic.
    EXPECT_FALSE(v->body()->isKinematic);
    EXPECT_EQ(rootsNamed("CarBlast"), 1);
    lookAway();
    // The margin on top of the wreck time covers the spawner's returnDelay of 1 and the return to
    // the road.
    seconds(v->wreckSeconds + 2.5);
    EXPECT_EQ(v->state(), State::Driving);
    EXPECT_FLOAT_EQ(v->hitPoints, v->maxHitPoints);
}
