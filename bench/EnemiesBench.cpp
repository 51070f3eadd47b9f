// One gameplay frame with every kind of enemy at work: the "GamePlay" city
// as a level plays it, its traffic driving and its civilians on their rounds,
// the robot, and around it N x (20 enemy robots that have noticed it, 5
// gunners, 3 tanks and 10 zombies), all within reach and firing, with their
// shots in flight and 100 of the player's bullets (each with its tracer);
// physics, navigation, animation, the traffic kit and the null renderer,
// headless. N = 1 and N = 2 show how the cost grows with the crowd.
#include <benchmark/benchmark.h>

#include "BenchGamePlay.h"

#include <cmath>
#include <cstdlib>

#include "actors/CiviliansAI.h"
#include "actors/EnemyFireGrounded.h"
#include "actors/EnemyFireGroundedRobot.h"
#include "actors/EnemyRobotShooter.h"
#include "actors/EnemyTank.h"
#include "actors/ZombieAI.h"
#include "core/GameManager.h"
#include "core/Progress.h"
#include "core/Timer.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Store.h"
#include "platform/Time.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/traffic/TrafficVehicle.h"

using namespace engine;

namespace {

constexpr int kPlayerBullets = 100;

int topUpBullets(Engine& eng, GameObject& bullet, const Vec3& around) {
    int n = 0;
    for (GameObject* r : eng.roots()) n += !r->isDestroyed() && r->name() == "PlayerBullet" ? 1 : 0;
    const int before = n;
    for (; n < kPlayerBullets; ++n) {
        float a = Random::range(0.0f, 6.2831f), r = Random::range(3.0f, 30.0f);
        Vec3 from = around + Vec3{std::cos(a) * r, 1.5f, std::sin(a) * r};
        instantiate(bullet, from, Quat::euler({0, Random::range(0.0f, 360.0f), 0}));
    }
    return kPlayerBullets - before;
}

// `count` copies of `tpl` on a ring of radius `r` round `at`.
std::vector<GameObject*> ring(GameObject& tpl, int count, float r, const Vec3& at, float turn) {
    std::vector<GameObject*> out;
    for (int i = 0; i < count; ++i) {
        float a = turn + 6.2831f * static_cast<float>(i) / static_cast<float>(count);
        out.push_back(instantiate(tpl, at + Vec3{std::cos(a) * r, 0, std::sin(a) * r}, Quat{}));
    }
    return out;
}

void BM_EnemiesFrame(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto engine = openGamePlay(state, 3, 11);
    if (!engine) return;
    Engine& eng = *engine;
    eng.runFrames(2);
    GameManager* gm = GameManager::instance;
    GameObject* player = gm ? gm->robotPlayer.get() : nullptr;
    GameObject* robot = eng.scenes().loadTemplate("enemy_light");
    GameObject* foot = eng.scenes().loadTemplate("gunner_foot");
    GameObject* emplacement = eng.scenes().loadTemplate("gunner_emplacement");
    GameObject* tank = eng.scenes().loadTemplate("tank");
    GameObject* zombie = eng.scenes().loadTemplate("zombie");
    GameObject* bullet = eng.scenes().loadTemplate("bullet_player");
    Collider* playerBody = player ? player->getComponent<CapsuleCollider>() : nullptr;
    if (!playerBody || !robot || !foot || !emplacement || !tank || !zombie || !bullet) {
        state.SkipWithError("the robot or the enemy templates are missing");
        return;
    }
    const Vec3 at = player->transform().position();
    for (GameObject* e : ring(*robot, 20 * n, 22, at, 0)) {
        e->getComponent<EnemyRobotShooter>()->onTriggerEnter(*playerBody);  // noticed, as in play
        e->getComponent<EnemyFireGroundedRobot>()->enemyHealth = 1e9f;
    }
    std::vector<GameObject*> gunners = ring(*foot, 3 * n, 18, at, 0.3f);
    for (GameObject* g : ring(*emplacement, 2 * n, 26, at, 0.7f)) gunners.push_back(g);
    for (GameObject* g : gunners) g->getComponent<EnemyFireGrounded>()->enemyHealth = 1e9f;
    for (GameObject* t : ring(*tank, 3 * n, 32, at, 1.1f)) t->getComponent<EnemyTank>()->tankHealth = 1e9f;
    for (GameObject* z : ring(*zombie, 10 * n, 12, at, 0.5f)) z->getComponent<ZombieAI>()->enemyHealth = 1e9f;
    eng.runSeconds(2);
    double fired = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gm->playerHealth = 1e9f;  // the robot lives through the run
        if (gm->timerRef && gm->timerRef->timeLeft < 10) gm->timerRef->StartTimer(135);
        fired += topUpBullets(eng, *bullet, player->transform().position());
        state.ResumeTiming();
        eng.frame(1.0 / 60);
    }
    int shots = 0;
    for (GameObject* r : eng.roots())
        shots += !r->isDestroyed() && (r->name() == "GunnerShot" || r->name() == "TankRocket" ||
                                       r->name().rfind("EnemyShot", 0) == 0)
                     ? 1
                     : 0;
    state.counters["enemyShots"] = shots;
    state.counters["bulletsPerFrame"] = benchmark::Counter(fired, benchmark::Counter::kAvgIterations);
    state.counters["objects"] = static_cast<double>(eng.objects().count());
    // The city around the fight, as every level has it.
    state.counters["traffic"] = static_cast<double>(eng.findObjectsOfType<TrafficVehicle>().size());
    state.counters["civilians"] = static_cast<double>(eng.findObjectsOfType<CiviliansAI>().size());
    Store::instance().resetForTests();
    Time::reset();
}
const auto* enemiesFrame =
    benchmark::RegisterBenchmark("BM_EnemiesFrame", BM_EnemiesFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
