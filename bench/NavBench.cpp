// Navigation: building the mesh of a city the size of the gameplay level,
// and a crowd of 100 agents walking toward destinations that keep moving.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavigationSystem.h"
#include "platform/physics/BoxCollider.h"

using namespace engine;

namespace {

// A 480 m square of streets: 24 x 24 blocks of buildings (20 m pitch,
// 12-14 m footprints, 6-40 m tall), kerbs and some street furniture:
// about 2,300 static colliders.
std::unique_ptr<Engine> city() {
    auto eng = std::make_unique<Engine>();
    Random::seed(7);
    GameObject* ground = eng->createObject("Ground");
    ground->transform().setPosition({0, -0.5f, 0});
    ground->addComponent<BoxCollider>()->setSize({480, 1, 480});
    for (int x = 0; x < 24; ++x)
        for (int z = 0; z < 24; ++z) {
            float cx = -230 + x * 20.0f, cz = -230 + z * 20.0f;
            GameObject* b = eng->createObject("Building");
            float w = Random::range(12.0f, 14.0f), d = Random::range(12.0f, 14.0f), h = Random::range(6.0f, 40.0f);
            b->transform().setPosition({cx, h / 2, cz});
            b->addComponent<BoxCollider>()->setSize({w, h, d});
            GameObject* kerb = eng->createObject("Kerb");
            kerb->transform().setPosition({cx, 0.1f, cz});
            kerb->addComponent<BoxCollider>()->setSize({w + 3, 0.2f, d + 3});
            GameObject* post = eng->createObject("Lamp");
            post->transform().setPosition({cx + w / 2 + 2.5f, 2, cz});
            post->addComponent<BoxCollider>()->setSize({0.3f, 4, 0.3f});
            GameObject* bin = eng->createObject("Bin");
            bin->transform().setPosition({cx, 0.5f, cz + d / 2 + 2.5f});
            bin->addComponent<BoxCollider>()->setSize({0.8f, 1, 0.8f});
        }
    return eng;
}

void BM_NavMeshBuildCity(benchmark::State& state) {
    auto eng = city();
    auto* nav = eng->system<NavigationSystem>();
    for (auto _ : state) benchmark::DoNotOptimize(nav->build());
    state.counters["tiles"] = nav->tileCount();
    state.counters["polygons"] = nav->polygonCount();
}

Vec3 street(int i) {
    // Points on the streets between the blocks.
    int a = Random::range(0, 24), b = Random::range(0, 24);
    return i % 2 ? Vec3{-240 + a * 20.0f, 0, -230 + b * 20.0f} : Vec3{-230 + a * 20.0f, 0, -240 + b * 20.0f};
}

void BM_HundredAgentsFrame(benchmark::State& state) {
    auto eng = city();
    auto* nav = eng->system<NavigationSystem>();
    nav->build();
    std::vector<NavMeshAgent*> agents;
    for (int i = 0; i < 100; ++i) {
        GameObject* g = eng->createObject("Zombie");
        g->transform().setPosition(street(i));
        agents.push_back(g->addComponent<NavMeshAgent>());
    }
    int frame = 0;
    int onMesh = 0;
    for (auto* a : agents) onMesh += a->isOnNavMesh();
    for (auto _ : state) {
        // A tenth of the agents get a new destination each frame.
        for (int i = frame % 10; i < 100; i += 10) agents[i]->setDestination(street(i + frame));
        ++frame;
        nav->onAnimate(1.0 / 60);
    }
    state.counters["onMesh"] = onMesh;
}

}  // namespace

BENCHMARK(BM_NavMeshBuildCity)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HundredAgentsFrame)->Iterations(600)->Unit(benchmark::kMicrosecond);
