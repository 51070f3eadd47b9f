// One gameplay frame of the fight: the "GamePlay" city with its props, the
// robot, N enemy robots that have noticed it (chasing and firing), and 200
// player bullets in flight; physics, navigation, animation and the null
// renderer, headless. N = 20, 60 and 100 show how the cost grows with the crowd.
#include <benchmark/benchmark.h>

#include "BenchGamePlay.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "actors/EnemyFireGroundedRobot.h"
#include "actors/EnemyRobotShooter.h"
#include "core/GameManager.h"
#include "core/Progress.h"
#include "core/Timer.h"
#include "platform/Engine.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/Random.h"
#include "platform/Store.h"
#include "platform/Time.h"

using namespace engine;

namespace {

constexpr int kBullets = 200;

// Fires again the shots that ended, as the guns would: one copy of the
// bullet template each. The shots in flight are kept by reference, so that
// finding the ended ones costs what a gun's bookkeeping would, not a search
// of the scene.
int topUpBullets(std::vector<Ref<GameObject>>& shots, GameObject& bullet, const Vec3& around) {
    int fired = 0;
    for (auto& shot : shots) {
        if (shot.get()) continue;
        // Spread over the fight as streams of shots are, heading anywhere.
        float a = Random::range(0.0f, 6.2831f), r = Random::range(3.0f, 45.0f);
        Vec3 from = around + Vec3{std::cos(a) * r, 1.5f, std::sin(a) * r};
        shot = instantiate(bullet, from, Quat::euler({0, Random::range(0.0f, 360.0f), 0}));
        ++fired;
    }
    return fired;
}

void BM_FightFrame(benchmark::State& state) {
    const int robots = static_cast<int>(state.range(0));
    auto engine = openGamePlay(state, 3, 11);
    if (!engine) return;
    Engine& eng = *engine;
    eng.runFrames(2);
    GameManager* gm = GameManager::instance;
    GameObject* player = gm ? gm->robotPlayer.get() : nullptr;
    GameObject* enemy = eng.scenes().loadTemplate("enemy_light");
    GameObject* bullet = eng.scenes().loadTemplate("bullet_player");
    if (!player || !enemy || !bullet) {
        state.SkipWithError("the robot or the fight templates are missing");
        return;
    }
    Collider* playerBody = player->getComponent<CapsuleCollider>();
    if (!playerBody) {
        state.SkipWithError("the robot has no capsule");
        return;
    }
    const Vec3 at = player->transform().position();
    for (int i = 0; i < robots; ++i) {
        float a = 6.2831f * i / robots;
        float r = 20 + 20 * (i % 3);  // some fire, some chase
        GameObject* e = instantiate(*enemy, at + Vec3{std::cos(a) * r, 0, std::sin(a) * r}, Quat{});
        // Noticed as in play: the robot's capsule meets the sensing sphere,
        // which then switches itself off.
        e->getComponent<EnemyRobotShooter>()->onTriggerEnter(*playerBody);
        e->getComponent<EnemyFireGroundedRobot>()->enemyHealth = 1e9f;  // they live through the run
    }
    eng.runSeconds(2);
    // Two seconds of the fight first (a bullet's lifetime), so that the
    // shots' ages are spread as in a running fight.
    std::vector<Ref<GameObject>> shots(kBullets);
    for (int i = 0; i < 120; ++i) {
        topUpBullets(shots, *bullet, player->transform().position());
        eng.frame(1.0 / 60);
        gm->playerHealth = 1e9f;
    }
    double fired = 0;
    // The whole frame is measured: the shots that ended are fired again in
    // it, as the guns fire them during the frame in play.
    for (auto _ : state) {
        fired += topUpBullets(shots, *bullet, player->transform().position());
        eng.frame(1.0 / 60);
        gm->playerHealth = 1e9f;  // the robot lives through the run
        if (gm->timerRef && gm->timerRef->timeLeft < 10) {
            state.PauseTiming();  // a new level timer, not a frame's work
            gm->timerRef->StartTimer(135);
            state.ResumeTiming();
        }
    }
    state.counters["robots"] = static_cast<double>(eng.findObjectsOfType<EnemyRobotShooter>().size());
    if (auto* ps = PhysicsSystem::get()) {
        state.counters["pairs"] = double(ps->boundsPairCount());
        state.counters["inWorld"] = double(ps->worldObjectCount());
    }
    state.counters["bulletsPerFrame"] = benchmark::Counter(fired, benchmark::Counter::kAvgIterations);
    state.counters["objects"] = static_cast<double>(eng.objects().count());
    Store::instance().resetForTests();
    Time::reset();
}
// VT_FIGHT_FRAMES=N runs exactly N frames (for counting instructions under
// a profiler, where wall-clock figures mean nothing).
const auto* fightFrame = [] {
    auto* b = benchmark::RegisterBenchmark("BM_FightFrame", BM_FightFrame)->Arg(20)->Arg(60)->Arg(100)->Unit(benchmark::kMicrosecond);
    if (const char* n = std::getenv("VT_FIGHT_FRAMES")) b->Iterations(std::max(1, std::atoi(n)));
    return b;
}();

}  // namespace
