// Draw submission of a city with its props: what the renderer does on the
// CPU each frame (culling, merged static batches, moving objects, shadows,
// sorting) with the null backend, and how many draw calls it hands over.
#include <benchmark/benchmark.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/render/Renderer.h"

using namespace engine;
using json = nlohmann::json;

namespace {

json renderer(const char* mesh, json size, const char* colour, bool isStatic) {
    return json::array({{{"type", "MeshFilter"}, {"fields", {{"mesh", mesh}, {"size", size}}}},
                        {{"type", "MeshRenderer"}, {"fields", {{"isStatic", isStatic}, {"materials", {colour}}}}}});
}

// A 400 m square city: a grid of blocks with buildings, `props` street props
// (lamps, bins, barriers, trees) and `movers` moving actors; the camera
// follows a player at street level looking down the main street.
std::unique_ptr<Engine> buildCity(int props, int movers, bool staticProps) {
    Engine::Config cfg;
    cfg.headless = true;
    auto eng = std::make_unique<Engine>(cfg);
    Random::seed(7);
    json objs = json::array();
    objs.push_back({{"name", "Cam"}, {"tag", "MainCamera"}, {"position", {0, 7, -14}}, {"rotation", {20, 0, 0}},
                    {"components", {{{"type", "Camera"}, {"fields", {{"farClipPlane", 250}}}}}}});
    objs.push_back({{"name", "Sun"}, {"rotation", {50, -30, 0}}, {"components", {{{"type", "Light"}}}}});
    objs.push_back({{"name", "Ground"}, {"components", renderer("plane", {400, 0, 400}, "#7c8288", true)}});
    const char* greys[] = {"#9aa0a6", "#8a9096", "#b0b4b8", "#a09a90", "#c8a040", "#3f8f8f"};
    for (int bx = -4; bx < 4; ++bx)
        for (int bz = -4; bz < 4; ++bz)
            for (int k = 0; k < 4; ++k) {
                float h = Random::range(6.0f, 30.0f);
                objs.push_back({{"name", "Building"},
                                {"position", {bx * 50 + 12 + (k % 2) * 18, h / 2, bz * 50 + 12 + (k / 2) * 18}},
                                {"components", renderer("box", {14, h, 14}, greys[Random::range(0, 6)], true)}});
            }
    const char* propShapes[] = {"cylinder", "box", "sphere", "capsule"};
    for (int i = 0; i < props; ++i) {
        float x = Random::range(-200.0f, 200.0f), z = Random::range(-200.0f, 200.0f);
        objs.push_back({{"name", "Prop"},
                        {"position", {x, 0.6, z}},
                        {"components", renderer(propShapes[i % 4], {0.8, 1.2, 0.8}, greys[i % 6], staticProps)}});
    }
    for (int i = 0; i < movers; ++i) {
        float x = Random::range(-60.0f, 60.0f), z = Random::range(-20.0f, 120.0f);
        // An actor of three parts (body, head, arm), as the game builds its characters.
        json parts = json::array();
        parts.push_back({{"name", "Head"}, {"position", {0, 1.2, 0}}, {"components", renderer("sphere", {0.6, 0.6, 0.6}, "#c0392b", false)}});
        parts.push_back({{"name", "Arm"}, {"position", {0.6, 0.5, 0}}, {"components", renderer("box", {0.3, 0.9, 0.3}, "#c0392b", false)}});
        objs.push_back({{"name", "Actor"}, {"position", {x, 1, z}},
                        {"components", renderer("capsule", {1, 2, 1}, i == 0 ? "#4a78b0" : "#c0392b", false)},
                        {"children", parts}});
    }
    eng->scenes().spawnData(objs, "bench city");
    eng->runFrames(1);  // builds the static batches
    return eng;
}

void BM_RenderCitySubmission(benchmark::State& state) {
    Log::setVerbose(false);
    Screen::setSize(1280, 720);
    auto eng = buildCity(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(2) != 0);
    Renderer* r = Renderer::instance();
    // With the fourth argument every actor moves each frame, as in a fight:
    // it walks, and its arm swings against the rest of it (what moves as a
    // whole is drawn through the actor's pose; the arm's vertices are written
    // again).
    std::vector<Transform*> actors, arms;
    if (state.range(3))
        for (GameObject* go : eng->roots())
            if (go->name() == "Actor") {
                actors.push_back(&go->transform());
                arms.push_back(go->transform().find("Arm"));
            }
    float step = 0.01f;
    double moved = 0;
    for (auto _ : state) {
        for (Transform* t : actors) t->setPosition(t->position() + Vec3{step, 0, 0});
        for (Transform* t : arms) t->setLocalRotation(Quat::euler({step * 1000, 0, 0}));
        step = -step;
        r->renderNow();
        moved += static_cast<double>(r->lastFrame().movedVertices);
    }
    state.counters["movedVertices"] = benchmark::Counter(moved, benchmark::Counter::kAvgIterations);
    const RenderStats& s = r->lastFrame();
    state.counters["drawCalls"] = s.drawCalls;
    state.counters["staticBatches"] = s.staticBatches;
    state.counters["meshDraws"] = s.meshDraws;
    state.counters["shadows"] = s.shadowDraws;
    state.counters["culled"] = s.culled;
    state.counters["triangles"] = static_cast<double>(s.triangles);
}
// props, actors, props static (1) or not (0), actors moving (1) or standing (0)
BENCHMARK(BM_RenderCitySubmission)
    ->Args({2000, 60, 1, 1})
    ->Args({2000, 60, 1, 0})
    ->Args({2000, 60, 0, 1})
    ->Args({8000, 60, 1, 1})
    ->Unit(benchmark::kMicrosecond);

// Merging the static city again (a scene load, or after the scenery changed).
void BM_RenderRebuildStaticBatches(benchmark::State& state) {
    Screen::setSize(1280, 720);
    auto eng = buildCity(static_cast<int>(state.range(0)), 0, true);
    Renderer* r = Renderer::instance();
    for (auto _ : state) {
        r->invalidateStaticBatches();
        r->renderNow();
    }
}
BENCHMARK(BM_RenderRebuildStaticBatches)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
