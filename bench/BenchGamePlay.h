// The start every gameplay benchmark shares: a fresh store at a level, a
// seed, and the GamePlay scene opened headless.
#pragma once

#include <benchmark/benchmark.h>

#include <memory>

#include "core/Progress.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/SceneManager.h"
#include "platform/Store.h"
#include "platform/Time.h"

// Null (and the benchmark marked skipped) when the scene does not load.
inline std::unique_ptr<engine::Engine> openGamePlay(benchmark::State& state, int level, uint64_t seed) {
    using namespace engine;
    Store::instance().resetForTests();
    Store::instance().setInt(progress::kCurrentLevel, level);
    Random::seed(seed);
    Time::reset();
    Engine::Config cfg;
    cfg.headless = true;
    auto eng = std::make_unique<Engine>(cfg);
    if (!eng->scenes().loadSceneList() || !eng->scenes().openScene("GamePlay")) {
        state.SkipWithError("the GamePlay scene does not load");
        return nullptr;
    }
    return eng;
}
