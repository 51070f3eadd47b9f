// One headless gameplay frame of the first level ("GamePlay", level index
// 0): the city, the robot, the first enemy wave, the interface and the
// level timer, with every engine system and the renderer's null backend.
#include <benchmark/benchmark.h>

#include "BenchGamePlay.h"

#include <algorithm>
#include <cstdlib>

#include "core/GameManager.h"
#include "core/Progress.h"
#include "core/Timer.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/render/Renderer.h"
#include "platform/Store.h"
#include "platform/Time.h"

using namespace engine;

namespace {

void BM_GameplayFrame(benchmark::State& state) {
    auto engine = openGamePlay(state, 0, 7);
    if (!engine) return;
    Engine& eng = *engine;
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
    if (Renderer* r = Renderer::instance()) {
        state.counters["drawCalls"] = r->lastFrame().drawCalls;
        state.counters["movedVertices"] = static_cast<double>(r->lastFrame().movedVertices);
    }
    // Every measured frame a frame of play: not the game-over screen, which
    // stops the game (time scale 0) and costs a tenth of a frame of play.
    if (Time::timeScale() == 0) state.SkipWithError("the level ended during the run");
    Store::instance().resetForTests();
    Time::reset();
}
// VT_GAMEPLAY_FRAMES=N runs exactly N frames (for counting instructions
// under a profiler).
const auto* gameplayFrame = [] {
    auto* b = benchmark::RegisterBenchmark("BM_GameplayFrame", BM_GameplayFrame)->Unit(benchmark::kMicrosecond);
    if (const char* n = std::getenv("VT_GAMEPLAY_FRAMES")) b->Iterations(std::max(1, std::atoi(n)));
    return b;
}();

}  // namespace
