// One gameplay frame of the "GamePlay" scene as it stands: the city, the
// interface, the level timer and the first enemy wave (placeholder enemies
// until the enemies arrive), with physics and the renderer's null backend.
#include <benchmark/benchmark.h>

#include "core/GameManager.h"
#include "core/Progress.h"
#include "core/Timer.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Store.h"
#include "platform/Time.h"

using namespace engine;

namespace {

void BM_GameplayFrame(benchmark::State& state) {
    Store::instance().resetForTests();
    Store::instance().setInt(progress::kCurrentLevel, 3);
    Random::seed(7);
    Time::reset();
    Engine::Config cfg;
    cfg.headless = true;
    Engine eng(cfg);
    if (!eng.scenes().loadSceneList() || !eng.scenes().openScene("GamePlay")) {
        state.SkipWithError("the GamePlay scene does not load");
        return;
    }
    eng.runSeconds(4);  // past the first wave
    for (auto _ : state) {
        eng.frame(1.0 / 60);
        // Keep the level running: a time-up would stop the game behind its screen.
        if (GameManager::instance && GameManager::instance->timerRef->timeLeft < 10) {
            state.PauseTiming();
            GameManager::instance->timerRef->StartTimer(135);
            state.ResumeTiming();
        }
    }
    state.counters["objects"] = static_cast<double>(eng.objects().count());
    Store::instance().resetForTests();
    Time::reset();
}
BENCHMARK(BM_GameplayFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
