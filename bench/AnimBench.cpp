// Costs of the animation part: one step of many animators (a walking
// character each: two layers, transitions tested every step, events and root
// motion), and the same with keyed poses on two children.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/anim/AnimationSystem.h"
#include "platform/anim/Animator.h"

using namespace engine;

namespace {

// Counts the footstep events of the walk clip. The clip names its handlers as strings, so these
// two methods are reached through the names registered at the end of the file, not by a direct
// call.
class BenchFeet : public Behaviour {
    VT_COMPONENT(BenchFeet)
public:
    int steps = 0;
    void RightFoot() { ++steps; }
    void LeftFoot() { ++steps; }
};

// The defaults alone start the walk: StartWalk is true and Move is 1, above the 0.1 limit, so Idle
// passes to Walk. The benchmark sets no parameter afterwards, so the other conditions are there to
// be tested on each step. With Move at 1 as the walk's speed, the one-second clip loops about
// every 60 steps and raises two events per loop.
const char* kWalker = R"({
  "parameters": {"Move": {"type": "float", "default": 1}, "StartWalk": {"type": "bool", "default": true},
                 "Shoot": "bool", "Stomp": "trigger", "Dead": "trigger"},
  "clips": {
    "Idle": {"length": 2, "loop": true},
    "Walk": {"length": 1, "loop": true,
             "events": [{"time": 0.25, "function": "RightFoot"}, {"time": 0.75, "function": "LeftFoot"}],
             "poses": {"LegL": {"rotation": [[0, 30, 0, 0], [0.5, -30, 0, 0], [1, 30, 0, 0]]},
                       "LegR": {"rotation": [[0, -30, 0, 0], [0.5, 30, 0, 0], [1, -30, 0, 0]]}}},
    "Stomp": {"length": 1.5}
  },
  "layers": [
    {"name": "Base", "default": "Idle",
     "states": {"Idle": {"clip": "Idle"}, "Walk": {"clip": "Walk", "speedParameter": "Move", "rootMotion": {"forward": 1.5}},
                "Shoot": {"length": 0.6, "loop": true}, "Dead": {"length": 1}},
     "transitions": [
       {"from": "*", "to": "Dead", "when": [{"trigger": "Dead"}]},
       {"from": "Idle", "to": "Walk", "when": [{"bool": "StartWalk", "equals": true}, {"float": "Move", "greater": 0.1}]},
       {"from": "Walk", "to": "Idle", "when": [{"bool": "StartWalk", "equals": false}]},
       {"from": "Walk", "to": "Shoot", "when": [{"bool": "Shoot", "equals": true}]},
       {"from": "Shoot", "to": "Walk", "when": [{"bool": "Shoot", "equals": false}]}
     ]},
    {"name": "Skills", "default": "Empty", "states": {"Empty": {}, "Stomp": {"clip": "Stomp"}},
     "transitions": [{"from": "*", "to": "Stomp", "when": [{"trigger": "Stomp"}]},
                     {"from": "Stomp", "to": "Empty", "exitTime": 1}]}
  ]
})";

struct AnimWorld {
    std::string dir;
    std::unique_ptr<Engine> engine;
    AnimationSystem* system = nullptr;

    // The controller file has to be on disk before the first step, because the animators refer to
    // it only by name.
    AnimWorld(int count, bool withPoses) {
        dir = (std::filesystem::temp_directory_path() / "vt-anim-bench").string();
        std::filesystem::create_directories(dir + "/anim");
        std::ofstream(dir + "/anim/walker.json") << kWalker;
        Engine::Config c;
        c.assetsDir = dir;
        engine = std::make_unique<Engine>(c);
        system = engine->system<AnimationSystem>();
        for (int i = 0; i < count; ++i) {
            GameObject* go = engine->createObject("Walker");
            // Rows of 25, two units apart: walker 27 stands at x = 4, z = 2.
            go->transform().setPosition({static_cast<float>(i % 25) * 2.0f, 0, static_cast<float>(i / 25) * 2.0f});
            if (withPoses) {
                // The child names have to match the pose keys of the Walk clip, LegL and LegR.
                engine->createObject("LegL", &go->transform());
                engine->createObject("LegR", &go->transform());
            }
            go->addComponent<BenchFeet>();
            auto* a = go->addComponent<Animator>();
            a->controller = "walker";
            a->applyRootMotion = true;
        }
        system->onAnimate(1.0 / 60);  // every animator loaded and walking
    }
    ~AnimWorld() {
        // Members are destroyed only after this body ends, so the engine is released by hand to be
        // gone before its assets folder is deleted.
        engine.reset();
        std::filesystem::remove_all(dir);
    }
};

// Setting up the world stays outside the timed loop, which calls the animation system directly
// instead of running a whole frame. Items are steps times animators, so the rate reads as animator
// steps per second.
void BM_AnimatorsStepping(benchmark::State& state) {
    AnimWorld w(static_cast<int>(state.range(0)), state.range(1) != 0);
    for (auto _ : state) w.system->onAnimate(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_AnimatorsStepping)->Args({500, 0})->Args({500, 1})->ArgNames({"animators", "poses"})->Unit(benchmark::kMicrosecond);

}  // namespace

VT_REGISTER(BenchFeet, 0) {
    // These strings must stay equal to the "function" values in the controller's events.
    c.method("RightFoot", &BenchFeet::RightFoot);
    c.method("LeftFoot", &BenchFeet::LeftFoot);
}
