// Costs of the widgets: one frame of pointer dispatch over a 300-widget
// canvas (two fingers: a press, drags and a release, each hit-tested against
// every widget), and collecting the draw list the renderer walks each frame.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/input/PointerInput.h"
#include "platform/widgets/Canvas.h"

using namespace engine;
using json = nlohmann::json;

namespace {

// 30 panels of 10 widgets (an image, then 9 buttons with pictures and labels):
// 300 widgets with a handler on most, laid out in a grid over the screen.
json bigCanvas() {
    json panels = json::array();
    for (int p = 0; p < 30; ++p) {
        json children = json::array();
        for (int w = 0; w < 9; ++w) {
            json comps = json::array({{{"type", "RectTransform"},
                                       {"fields", {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"pivot", {0, 0}},
                                                   {"sizeDelta", {40, 40}}, {"anchoredPosition", {w * 42, 0}}}}},
                                      {{"type", "Image"}},
                                      {{"type", "Button"}}});
            json label = {{"name", "Label"}, {"components", {{{"type", "Text"}, {"fields", {{"text", "x"}}}}}}};
            // Built by appending: GCC 12 at -O3 mistakes `"W" + std::to_string(w)` for an overflow.
            std::string name = "W";
            name += std::to_string(w);
            children.push_back({{"name", name}, {"components", comps}, {"children", {label}}});
        }
        json rect = {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"pivot", {0, 0}}, {"sizeDelta", {380, 44}},
                     {"anchoredPosition", {(p % 3) * 420, (p / 3) * 70}}};
        panels.push_back({{"name", "Panel" + std::to_string(p)},
                          {"components", {{{"type", "RectTransform"}, {"fields", rect}}, {{"type", "Image"}}}},
                          {"children", children}});
    }
    return json::array({{{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", panels}}});
}

// The frame without the renderer and physics: what is left is the input step.
Engine::Config inputOnly() {
    Engine::Config cfg;
    cfg.withoutSystems = {"Renderer", "ScreenshotTaker", "PhysicsSystem"};
    return cfg;
}

void BM_PointerDispatchFrame(benchmark::State& state) {
    Screen::setSize(1280, 720);
    Engine eng(inputOnly());
    eng.scenes().spawnData(bigCanvas(), "bench canvas");
    eng.runFrames(1);
    for (auto _ : state) {
        PointerInput::down(0, {100, 100});
        PointerInput::move(0, {130, 110});
        PointerInput::down(1, {900, 500});
        PointerInput::move(1, {920, 520});
        PointerInput::up(0, {130, 110});
        PointerInput::up(1, {920, 520});
        eng.frame(1.0 / 60.0);
    }
    state.counters["widgets"] = 300;
}
BENCHMARK(BM_PointerDispatchFrame)->Unit(benchmark::kMicrosecond);

void BM_WidgetDrawList(benchmark::State& state) {
    Screen::setSize(1280, 720);
    Engine eng(inputOnly());
    eng.scenes().spawnData(bigCanvas(), "bench canvas");
    eng.runFrames(1);
    std::vector<UiDrawItem> items;
    for (auto _ : state) {
        Canvas::collectDrawList(items);
        benchmark::DoNotOptimize(items.data());
    }
    state.counters["items"] = static_cast<double>(items.size());
}
BENCHMARK(BM_WidgetDrawList)->Unit(benchmark::kMicrosecond);

}  // namespace
