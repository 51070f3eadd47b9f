// One gameplay frame with the player on the move through the "GamePlay" city
// among 20 enemy robots that have noticed it and 200 player bullets in
// flight: as the car (the vehicle kit's raycast car driving round at speed,
// its wheels placed every frame, the chase camera behind it) beside the same
// frame as the robot walking round. Physics, navigation, animation and the
// null renderer, headless. The difference is what driving costs.
#include <benchmark/benchmark.h>

#include "BenchGamePlay.h"

#include <cmath>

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
#include "platform/input/VirtualInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/render/Renderer.h"

using namespace engine;

namespace {

constexpr int kRobots = 20;
constexpr int kBullets = 200;

void topUpBullets(Engine& eng, GameObject& bullet, const Vec3& around) {
    int n = static_cast<int>(eng.findObjectsOfType<PlayerBulletMover>().size());
    for (; n < kBullets; ++n) {
        float a = Random::range(0.0f, 6.2831f), r = Random::range(3.0f, 45.0f);
        Vec3 from = around + Vec3{std::cos(a) * r, 1.5f, std::sin(a) * r};
        instantiate(bullet, from, Quat::euler({0, Random::range(0.0f, 360.0f), 0}));
    }
}

// state.range(0): 0 the robot, 1 the car, 2 the car with the on-foot canvas
// (markers, minimap) left on screen, so that only the driving differs, 3 the
// crocodile. The renderer's counters of the last frame (the shadow pass
// counted) say what each form costs the frame's drawing budget.
void BM_FormOnTheMove(benchmark::State& state) {
    const bool car = state.range(0) == 1 || state.range(0) == 2;
    const bool croc = state.range(0) == 3;
    static const char* const kLabels[] = {"robot", "car", "car, on-foot canvas kept", "crocodile"};
    state.SetLabel(kLabels[state.range(0)]);
    auto engine = openGamePlay(state, 3, 11);
    if (!engine) return;
    if (croc) Store::instance().setInt(progress::unlockSkillKey(0), 1);
    Engine& eng = *engine;
    eng.runFrames(2);
    GameManager* gm = GameManager::instance;
    GameObject* enemy = eng.scenes().loadTemplate("enemy_light");
    GameObject* bullet = eng.scenes().loadTemplate("bullet_player");
    if (!gm || !gm->robotPlayer || !gm->carPlayer || !enemy || !bullet) {
        state.SkipWithError("the forms or the fight templates are missing");
        return;
    }
    // In the open street south of the middle, room to go round.
    gm->robotPlayer->transform().setPosition({0, 0, -22.5f});
    eng.runFrames(2);
    if (car) {
        gm->Transformation(2);
        eng.runSeconds(2);
        if (state.range(0) == 2) gm->canvas[0]->setActive(true);
    } else if (croc) {
        gm->Transformation(0);
        eng.runSeconds(4);
    }
    GameObject* player = gm->activePlayer.get();
    Collider* body = car || croc ? static_cast<Collider*>(player ? player->getComponent<BoxCollider>() : nullptr)
                                 : static_cast<Collider*>(player ? player->getComponent<CapsuleCollider>() : nullptr);
    if (!player || !player->activeInHierarchy() || !body) {
        state.SkipWithError("the form did not come into play");
        return;
    }
    const Vec3 at = player->transform().position();
    for (int i = 0; i < kRobots; ++i) {
        float a = 6.2831f * i / kRobots;
        float r = 20 + 20 * (i % 3);
        GameObject* e = instantiate(*enemy, at + Vec3{std::cos(a) * r, 0, std::sin(a) * r}, Quat{});
        e->getComponent<EnemyRobotShooter>()->onTriggerEnter(*body);
        e->getComponent<EnemyFireGroundedRobot>()->enemyHealth = 1e9f;
    }
    // Round and round: the car at speed with the wheel half over, the robot walking a circle.
    if (car) {
        VirtualInput::pressButton("Accelerate");
        VirtualInput::setAxis("Steering", 0.5f);
    } else if (croc) {
        // Its full speed is 100 units a second: a tenth of it, turning hard.
        VirtualInput::setAxis("Vertical", 0.1f);
        VirtualInput::setAxis("Horizontal", 1);
    } else {
        VirtualInput::setAxis("Vertical", 1, VirtualInput::Layer::Joystick);
        VirtualInput::setAxis("Horizontal", 0.5f, VirtualInput::Layer::Joystick);
    }
    eng.runSeconds(3);
    for (auto _ : state) {
        state.PauseTiming();
        gm->playerHealth = 1e9f;
        if (gm->timerRef && gm->timerRef->timeLeft < 10) gm->timerRef->StartTimer(135);
        topUpBullets(eng, *bullet, player->transform().position());
        state.ResumeTiming();
        eng.frame(1.0 / 60);
    }
    if (const Renderer* r = Renderer::instance()) {
        const RenderStats& s = r->lastFrame();
        state.counters["drawCalls"] = s.drawCalls;
        state.counters["shadows"] = s.shadowDraws;
        state.counters["triangles"] = static_cast<double>(s.triangles);
    }
    Store::instance().resetForTests();
    Time::reset();
}
BENCHMARK(BM_FormOnTheMove)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
