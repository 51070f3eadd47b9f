// One gameplay frame of the full city: the "GamePlay" scene with its road
// network, T traffic cars driving it (the three kinds of the scene, as
// many of each), C civilians walking their rounds, and R enemy robots that
// have noticed the robot, with 200 player bullets in flight; physics,
// navigation, animation, the traffic kit and the null renderer, headless.
// The standard city is 30 cars, 50 civilians and 20 robots; the second run
// doubles every count.
#include <benchmark/benchmark.h>

#include "BenchGamePlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "actors/CiviliansAI.h"
#include "actors/EnemyFireGroundedRobot.h"
#include "actors/EnemyRobotShooter.h"
#include "combat/PlayerBulletMover.h"
#include "core/GameManager.h"
#include "core/Progress.h"
#include "core/Timer.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Store.h"
#include "platform/Time.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/traffic/PathPoint.h"
#include "platform/traffic/PopulationManager.h"
#include "platform/traffic/RoadNetwork.h"
#include "platform/traffic/TrafficSystem.h"
#include "platform/traffic/TrafficVehicle.h"

using namespace engine;

namespace {

constexpr int kBullets = 200;
const char* const kCars[] = {"traffic_car", "traffic_car_damage", "traffic_car_sensor"};

void topUpBullets(Engine& eng, GameObject& bullet, const Vec3& around) {
    int n = static_cast<int>(eng.findObjectsOfType<PlayerBulletMover>().size());
    for (; n < kBullets; ++n) {
        float a = Random::range(0.0f, 6.2831f), r = Random::range(3.0f, 45.0f);
        instantiate(bullet, around + Vec3{std::cos(a) * r, 1.5f, std::sin(a) * r}, Quat::euler({0, Random::range(0.0f, 360.0f), 0}));
    }
}

// Cars until there are `want`, spread over the lanes (never in a junction,
// at least 7 m from each other).
void fillTraffic(Engine& eng, TrafficSystem& sys, int want) {
    RoadNetwork* net = sys.network();
    const auto& lanes = net->lanes();
    std::vector<Vec3> taken;
    for (TrafficVehicle* v : sys.vehicles()) taken.push_back(v->transform().position());
    int kind = 0;
    for (float at = 6; static_cast<int>(sys.vehicles().size()) < want && at < 40; at += 11)
        for (size_t l = 0; l < lanes.size() && static_cast<int>(sys.vehicles().size()) < want; ++l) {
            if (lanes[l].junction >= 0 || lanes[l].length < at + 4) continue;
            Vec3 p = net->pose(-1, static_cast<int>(l), -1, at).position;
            bool free = true;
            for (const Vec3& q : taken) free = free && (q - p).length() > 7;
            if (!free) continue;
            GameObject* c = instantiate(*eng.scenes().loadTemplate(kCars[kind++ % 3]), p, Quat::lookRotation(lanes[l].dir));
            c->getComponent<TrafficVehicle>()->placeOnLane(static_cast<int>(l), at, 6);
            taken.push_back(p);
        }
}

// Civilians until there are `want`, on the scene's rounds, each starting at a point of its round.
void fillCivilians(Engine& eng, TrafficSystem& sys, int want) {
    GameObject* tpl = eng.scenes().loadTemplate("civilian");
    const auto points = sys.pathPoints();
    for (size_t i = 0; static_cast<int>(eng.findObjectsOfType<CiviliansAI>().size()) < want && !points.empty(); ++i) {
        PathPoint* at = points[(i * 7) % points.size()];
        GameObject* c = instantiate(*tpl, at->transform().position() + Vec3{0.5f * (i % 3), 0, 0.5f * (i % 2)}, Quat{});
        c->getComponent<CiviliansAI>()->followRoute(*at->transform().parent(), at->transform().siblingIndex());
    }
}

void BM_CityFrame(benchmark::State& state) {
    const int scale = static_cast<int>(state.range(0));
    const int cars = 30 * scale, civilians = 50 * scale, robots = 20 * scale;
    auto engine = openGamePlay(state, 3, 11);
    if (!engine) return;
    Engine& eng = *engine;
    eng.runFrames(2);
    GameManager* gm = GameManager::instance;
    TrafficSystem* sys = TrafficSystem::get();
    GameObject* player = gm ? gm->robotPlayer.get() : nullptr;
    GameObject* enemy = eng.scenes().loadTemplate("enemy_light");
    GameObject* bullet = eng.scenes().loadTemplate("bullet_player");
    if (!player || !enemy || !bullet || !sys || !sys->network()) {
        state.SkipWithError("the robot, the fight templates or the city are missing");
        return;
    }
    // The population manager keeps what the benchmark adds.
    if (PopulationManager* pop = sys->population()) {
        pop->vehicles = cars;
        pop->pedestrians = civilians;
    }
    fillTraffic(eng, *sys, cars);
    fillCivilians(eng, *sys, civilians);
    Collider* playerBody = player->getComponent<CapsuleCollider>();
    const Vec3 at = player->transform().position();
    for (int i = 0; i < robots; ++i) {
        float a = 6.2831f * i / robots;
        float r = 20 + 20 * (i % 3);
        GameObject* e = instantiate(*enemy, at + Vec3{std::cos(a) * r, 0, std::sin(a) * r}, Quat{});
        e->getComponent<EnemyRobotShooter>()->onTriggerEnter(*playerBody);
        e->getComponent<EnemyFireGroundedRobot>()->enemyHealth = 1e9f;
    }
    eng.runSeconds(2);
    for (auto _ : state) {
        state.PauseTiming();
        gm->playerHealth = 1e9f;
        if (gm->timerRef && gm->timerRef->timeLeft < 10) gm->timerRef->StartTimer(135);
        topUpBullets(eng, *bullet, player->transform().position());
        state.ResumeTiming();
        eng.frame(1.0 / 60);
    }
    int driving = 0;
    for (TrafficVehicle* v : sys->vehicles()) driving += v->driving() ? 1 : 0;
    state.counters["cars"] = static_cast<double>(sys->vehicles().size());
    state.counters["driving"] = driving;
    state.counters["civilians"] = static_cast<double>(eng.findObjectsOfType<CiviliansAI>().size());
    state.counters["robots"] = static_cast<double>(eng.findObjectsOfType<EnemyRobotShooter>().size());
    state.counters["objects"] = static_cast<double>(eng.objects().count());
    Store::instance().resetForTests();
    Time::reset();
}
const auto* cityFrame = [] {
    auto* b = benchmark::RegisterBenchmark("BM_CityFrame", BM_CityFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
    if (const char* n = std::getenv("VT_CITY_FRAMES")) b->Iterations(std::max(1, std::atoi(n)));
    return b;
}();

}  // namespace
