// Costs of the engine core: the per-frame update of many behaviours against
// a bare loop of virtual calls, delayed calls with many pending, template
// copies, and loading a large scene.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"

using namespace engine;

namespace {

class BenchTicker : public Behaviour {
    VT_COMPONENT(BenchTicker)
public:
    int counter = 0;
    void update() override { ++counter; }
};

class BenchTimer : public Behaviour {
    // A delayed call that renews itself. Each firing queues exactly one successor, so a benchmark
    // can hold a fixed load for as long as it runs.
    VT_COMPONENT(BenchTimer)
public:
    float period = 100;
    int fired = 0;
    void Tick() {
        ++fired;
        invoke("Tick", period);  // stays pending: the pending count does not drain
    }
};

// Carries plain values, a string, single references and a list of references, so that template
// copies and scene loads have several kinds of registered field to handle.
class BenchLinked : public Behaviour {
    VT_COMPONENT(BenchLinked)
public:
    float health = 100;
    int points = 10;
    std::string label = "part";
    Ref<GameObject> target;
    Ref<BenchLinked> peer;
    std::vector<Ref<Transform>> points_list;
};

// The bare loop the engine is measured against: the same work behind a virtual call.
struct BareBase {
    virtual ~BareBase() = default;
    virtual void update() = 0;
};
// The counter matches the one in BenchTicker, so both loops do the same work per call and differ
// in what surrounds it.
struct BareTicker : BareBase {
    int counter = 0;
    void update() override { ++counter; }
};

// Leaves the engine's systems out, so the figures show the core alone.
Engine::Config benchConfig() {
    Engine::Config c;
    c.noSystems = true;
    return c;
}

void BM_FrameOfBehaviours(benchmark::State& state) {
    Engine e(benchConfig());
    const int n = static_cast<int>(state.range(0));
    for (int i = 0; i < n; ++i) e.createObject("t")->addComponent<BenchTicker>();
    e.frame(1.0 / 60);      // first-frame set-ups
    Time::setTimeScale(0);  // no physics steps: the update phase and the frame around it
    for (auto _ : state) e.frame(1.0 / 60);
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_FrameOfBehaviours)->Arg(10000);

// The same behaviours, called by a bare loop of virtual calls.
void BM_BareVirtualLoop(benchmark::State& state) {
    // The engine is here only to create the same objects as in the frame benchmark; no frame is
    // run.
    Engine e(benchConfig());
    const int n = static_cast<int>(state.range(0));
    std::vector<Behaviour*> objs;
    for (int i = 0; i < n; ++i) objs.push_back(e.createObject("t")->addComponent<BenchTicker>());
    for (auto _ : state) {
        for (Behaviour* o : objs) o->update();
        // Makes the compiler treat the counters as read, so it cannot merge the increments of
        // successive rounds.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BareVirtualLoop)->Arg(10000);

// For scale: the same loop over small objects packed together.
void BM_BareVirtualLoopSmallObjects(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // One vector owns the objects while the loop walks a second one of raw pointers, the same
    // access pattern as in the loop above.
    std::vector<std::unique_ptr<BareBase>> owned;
    std::vector<BareBase*> objs;
    for (int i = 0; i < n; ++i) {
        owned.push_back(std::make_unique<BareTicker>());
        objs.push_back(owned.back().get());
    }
    for (auto _ : state) {
        for (BareBase* o : objs) o->update();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BareVirtualLoopSmallObjects)->Arg(10000);

// Pending delayed calls spread so that about 10 fall due per 1/60 s frame.
void BM_FrameWithPendingDelayedCalls(benchmark::State& state) {
    Engine e(benchConfig());
    const int pending = static_cast<int>(state.range(0));
    const double frame = 1.0 / 60;
    // Each call comes round once per period, so a period of pending / 10 frames makes 10 due per
    // frame. With 1000 pending that is 100 frames, about 1.67 s.
    const float period = static_cast<float>(pending / 10.0 * frame);
    GameObject* g = e.createObject("timers");
    std::vector<BenchTimer*> timers;
    // The calls are shared among 64 components; 1000 pending gives each of them 15 or 16.
    for (int i = 0; i < 64; ++i) {
        auto* t = g->addComponent<BenchTimer>();
        t->period = period;
        timers.push_back(t);
    }
    // First delays run evenly from 0 to just under one period. With 1000 pending they lie 1/600 s
    // apart, which is 10 to a frame; equal delays would make them all fall due together.
    for (int i = 0; i < pending; ++i)
        timers[static_cast<size_t>(i) % timers.size()]->invoke(
            "Tick", period * static_cast<float>(i) / static_cast<float>(pending));
    e.frame(frame);
    // Firings from the untimed frame are counted first and subtracted later, so that the average
    // covers the measured frames only.
    int before = 0;
    for (auto* t : timers) before += t->fired;
    for (auto _ : state) e.frame(frame);
    int after = 0;
    for (auto* t : timers) after += t->fired;
    // Reports the load really reached, to be checked against the intended 10 per frame.
    state.counters["due_per_frame"] = static_cast<double>(after - before) / static_cast<double>(state.iterations());
    state.counters["pending"] = static_cast<double>(e.scheduler().pending());
}
BENCHMARK(BM_FrameWithPendingDelayedCalls)->Arg(1000)->Arg(10000)->Arg(100000);

// The frame without timers, to read the timers' share off the one above.
void BM_EmptyFrame(benchmark::State& state) {
    Engine e(benchConfig());
    e.createObject("empty");
    for (auto _ : state) e.frame(1.0 / 60);
}
BENCHMARK(BM_EmptyFrame);

// Builds a tree of `count` objects, root included, with up to three children each. Every part
// refers to the root and to its own parent, so all the links stay inside the tree. The root's own
// references are left empty.
GameObject* buildTemplateLike(Engine& e, int count) {
    GameObject* root = e.createObject("root");
    root->addComponent<BenchLinked>();
    std::vector<GameObject*> all{root};
    for (int i = 1; i < count; ++i) {
        // Integer division picks the parent: parts 1 to 3 hang from the root, part 4 from part 1,
        // and part 49 from part 16. A parent's index is always lower, so it already exists.
        GameObject* parent = all[static_cast<size_t>(i - 1) / 3];
        GameObject* g = e.createObject("part" + std::to_string(i), &parent->transform());
        auto* l = g->addComponent<BenchLinked>();
        l->target = root;
        l->peer = parent->getComponent<BenchLinked>();
        l->points_list = {Ref<Transform>(&root->transform()), Ref<Transform>(&parent->transform())};
        all.push_back(g);
    }
    root->setActive(false);
    return root;
}

void BM_InstantiateTemplate(benchmark::State& state) {
    Engine e(benchConfig());
    GameObject* tpl = buildTemplateLike(e, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        GameObject* copy = e.instantiate(*tpl, Vec3{1, 2, 3}, Quat::identity());
        benchmark::DoNotOptimize(copy);
        // Removing the copy is part of the measured time. It also keeps the object count level, so
        // later rounds do not run in an ever fuller engine.
        e.destroyImmediate(copy);
    }
}
BENCHMARK(BM_InstantiateTemplate)->Arg(50);

void BM_LoadScene(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    json objects = json::array();
    // Each block is one parent with nine children, ten objects in all: 5000 gives 500 blocks and
    // 4500 props. A count that is not a multiple of ten is rounded down.
    for (int i = 0; i < n / 10; ++i) {
        json block = {{"name", "Block" + std::to_string(i)}, {"position", {i, 0, i}}, {"children", json::array()}};
        // Every prop names the first block as its target, so each of them brings a reference to
        // resolve as well as plain values.
        for (int k = 0; k < 9; ++k)
            block["children"].push_back(
                {{"name", "Prop" + std::to_string(k)},
                 {"position", {k, 0, 0}},
                 {"components",
                  {{{"type", "BenchLinked"}, {"fields", {{"health", 50}, {"label", "prop"}, {"target", "Block0"}}}}}}});
        objects.push_back(block);
    }
    // The scene is built once as a json value before timing, so parsing text is not part of the
    // figure.
    json scene = {{"objects", objects}};
    Engine e(benchConfig());
    for (auto _ : state) {
        bool ok = e.scenes().openSceneData(scene, "bench");
        benchmark::DoNotOptimize(ok);
    }
    state.counters["objects"] = static_cast<double>(e.objects().count());
}
BENCHMARK(BM_LoadScene)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

VT_REGISTER(BenchTicker, 0) {}
// Delayed calls name their method by string, so Tick has to be registered under the name that
// invoke is given.
VT_REGISTER(BenchTimer, 0) { c.method("Tick", &BenchTimer::Tick); }
// The scene data of the load benchmark uses these names as its keys, so renaming a field here
// means changing it there too.
VT_REGISTER(BenchLinked, 0) {
    c.field("health", &BenchLinked::health);
    c.field("points", &BenchLinked::points);
    c.field("label", &BenchLinked::label);
    c.field("target", &BenchLinked::target);
    c.field("peer", &BenchLinked::peer);
    c.field("points_list", &BenchLinked::points_list);
}
