// The physics layer against raw Bullet on the same pile in the same run.
//
// The pile is a heap as one stands in the city: 1 m boxes in five layers of
// a square grid whose faces touch (15 x 15 for 1,000 boxes, 32 x 32 for
// 5,000), each layer dropped from 0.2 m above the one below, so that they
// settle into one dense pile where every box touches its neighbours. It is
// measured while it tumbles (every body awake, contact begin/end callbacks
// on) and once it has gone to sleep.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

using namespace engine;

namespace {

constexpr int kLayers = 5;
constexpr float kStep = 0.02f;
constexpr int kMaxSettleSteps = 6000;  // 2 minutes of simulated time

// Where box i starts: layer by layer, row by row, faces touching across,
// 1.2 m between layers, the lowest 0.1 m above the ground.
btVector3 boxStart(int i, int boxes) {
    const int side = int(std::ceil(std::sqrt(double(boxes) / kLayers)));
    int x = i % side, z = (i / side) % side, y = i / (side * side);
    return {float(x), 0.6f + 1.2f * float(y), float(z)};
}

class PileCounter : public Behaviour {
    VT_COMPONENT(PileCounter)
public:
    int enters = 0, exits = 0;
    void onCollisionEnter(const Collision&) override { ++enters; }
    void onCollisionExit(const Collision&) override { ++exits; }
};
VT_REGISTER(PileCounter, 0) {}

// The pile through the engine: objects with a box collider, a body and a
// behaviour that counts contact callbacks.
struct LayerPile {
    std::unique_ptr<Engine> eng;
    PhysicsSystem* ps = nullptr;
    std::vector<PileCounter*> counters;
    std::vector<Rigidbody*> bodies;
    explicit LayerPile(int boxes) {
        Engine::Config cfg;
        eng = std::make_unique<Engine>(cfg);
        ps = eng->system<PhysicsSystem>();
        GameObject* ground = eng->createObject("Ground");
        ground->transform().setPosition({20, -0.5f, 20});
        ground->addComponent<BoxCollider>()->setSize({400, 1, 400});
        for (int i = 0; i < boxes; ++i) {
            btVector3 p = boxStart(i, boxes);
            GameObject* g = eng->createObject("Box");
            g->transform().setPosition({float(p.x()), float(p.y()), float(p.z())});
            g->addComponent<BoxCollider>();
            bodies.push_back(g->addComponent<Rigidbody>());
            counters.push_back(g->addComponent<PileCounter>());
        }
    }
    void step() { ps->onFixedStep(kStep); }
    int awake() const {
        int n = 0;
        for (auto* b : bodies) n += !b->isSleeping();
        return n;
    }
    double height() const {
        double h = 0;
        for (auto* b : bodies) h += b->transform().position().y;
        return h / double(bodies.size());
    }
};

// The same pile in a plain Bullet world with Bullet's defaults.
struct RawPile {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape groundShape{btVector3(200, 0.5f, 200)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;  // the ground first
    explicit RawPile(int boxes) {
        world.setGravity({0, -9.81f, 0});
        btRigidBody::btRigidBodyConstructionInfo gi(0, nullptr, &groundShape);
        gi.m_startWorldTransform.setOrigin({20, -0.5f, 20});
        bodies.push_back(std::make_unique<btRigidBody>(gi));
        world.addRigidBody(bodies.back().get());
        btVector3 inertia;
        boxShape.calculateLocalInertia(1, inertia);
        for (int i = 0; i < boxes; ++i) {
            btRigidBody::btRigidBodyConstructionInfo bi(1, nullptr, &boxShape, inertia);
            bi.m_startWorldTransform.setOrigin(boxStart(i, boxes));
            bodies.push_back(std::make_unique<btRigidBody>(bi));
            bodies.back()->setDamping(0, 1 - 1 / 1.05f);  // the layer's default angular drag
            world.addRigidBody(bodies.back().get());
        }
    }
    ~RawPile() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    void step() { world.stepSimulation(kStep, 0, kStep); }
    int awake() const {
        int n = 0;
        for (size_t i = 1; i < bodies.size(); ++i) n += bodies[i]->isActive();
        return n;
    }
    double height() const {
        double h = 0;
        for (size_t i = 1; i < bodies.size(); ++i) h += bodies[i]->getWorldTransform().getOrigin().y();
        return h / double(bodies.size() - 1);
    }
};

// Steps until every box sleeps; the number of steps it took.
template <class Pile>
int settle(Pile& pile) {
    int steps = 0;
    while (steps < kMaxSettleSteps && pile.awake() > 0) {
        for (int i = 0; i < 50; ++i) pile.step();
        steps += 50;
    }
    return steps;
}

// The measured work, kept out of line so that a profiler can count it
// alone: valgrind --tool=callgrind --toggle-collect='*measured*' counts
// both piles' steps, reported apart as measured<LayerPile> and
// measured<RawPile>.
template <class Pile>
[[gnu::noinline]] void measured(Pile& pile) {
    pile.step();
}
template <class Work>
[[gnu::noinline]] void measuredWork(Work&& work) {
    work();
}

double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Steps per turn: each pile runs a few steps in a row, so that the other
// pile's turn leaves the caches cold for only the first of them.
constexpr int kTurn = 5;

template <class Pile>
double timedTurn(Pile& pile) {
    const double t0 = threadSeconds();
    for (int i = 0; i < kTurn; ++i) measured(pile);
    return threadSeconds() - t0;
}

// The same pile through the engine and in raw Bullet, stepped in turns of
// kTurn steps in the same benchmark (which goes first alternates), each
// turn timed in CPU time of this thread: both meet the same machine at the
// same moments, so the ratio holds on a busy machine. An iteration is one
// turn of each; the benchmark's time is the engine's step, and the counters
// give both steps and their ratio.
void sideBySide(benchmark::State& state, bool asleep) {
    const int boxes = int(state.range(0));
    LayerPile layer(boxes);
    RawPile raw(boxes);
    if (asleep) {
        state.counters["settleSteps"] = settle(layer);
        settle(raw);
    }
    double tLayer = 0, tRaw = 0;
    bool layerFirst = true;
    int leastAwake = layer.awake(), rawLeastAwake = raw.awake();
    for (auto _ : state) {
        double a, b;
        if (layerFirst) {
            a = timedTurn(layer);
            b = timedTurn(raw);
        } else {
            b = timedTurn(raw);
            a = timedTurn(layer);
        }
        layerFirst = !layerFirst;
        state.SetIterationTime(a / kTurn);
        // Outside the timed turns: how many bodies were awake all along.
        leastAwake = std::min(leastAwake, layer.awake());
        rawLeastAwake = std::min(rawLeastAwake, raw.awake());
        tLayer += a;
        tRaw += b;
    }
    const double steps = double(state.iterations()) * kTurn;
    state.counters["layer_us"] = tLayer / steps * 1e6;
    state.counters["raw_us"] = tRaw / steps * 1e6;
    state.counters["ratio"] = tLayer / tRaw;
    // Both simulate the same motion: the mean heights agree.
    state.counters["height"] = layer.height();
    state.counters["rawHeight"] = raw.height();
    state.counters["awake"] = leastAwake;
    state.counters["rawAwake"] = rawLeastAwake;
}

void BM_DensePileAwake(benchmark::State& state) { sideBySide(state, false); }
void BM_DensePileAsleep(benchmark::State& state) { sideBySide(state, true); }

// Shots among a resting heap: 200 shots at 80 m/s crossing the air above
// the sleeping pile (or the empty ground), ten of them ending and fired
// again every step as in a fight. What rests must not make a shot dearer:
// the figure with the pile should be the figure without it.
void BM_ShotsOverRestingPile(benchmark::State& state) {
    const int boxes = int(state.range(0));
    LayerPile pile(boxes);
    if (boxes > 0) settle(pile);
    constexpr int kShots = 200, kEndPerStep = 10;
    std::vector<GameObject*> shots(kShots, nullptr);
    int next = 0, fired = 0;
    auto fire = [&](int i) {
        if (shots[size_t(i)]) pile.eng->destroyImmediate(shots[size_t(i)]);
        // Spread over the air above the pile, heading anywhere level.
        float a = 0.618f * float(fired), r = 4.0f + float(fired % 17);
        GameObject* g = pile.eng->createObject("Shot");
        g->transform().setPosition({7 + std::cos(a) * r, 9.0f + float(fired % 5), 7 + std::sin(a) * r});
        g->addComponent<SphereCollider>()->radius = 0.15f;
        auto* rb = g->addComponent<Rigidbody>();
        rb->useGravity = false;
        rb->setVelocity(Vec3{std::cos(3 * a), 0, std::sin(3 * a)} * 80.0f);
        shots[size_t(i)] = g;
        ++fired;
    };
    for (int i = 0; i < kShots; ++i) fire(i);
    for (int i = 0; i < 20; ++i) pile.step();
    for (auto _ : state) {
        measuredWork([&] {
            for (int k = 0; k < kEndPerStep; ++k, next = (next + 1) % kShots) fire(next);
            pile.step();
        });
    }
    state.counters["pairs"] = double(pile.ps->boundsPairCount());
    state.counters["awake"] = pile.awake();
}

}  // namespace

// Iterations are turns of kTurn steps: a fixed number, so that every
// repetition measures the same stretch of the tumble (the first 2 s for
// 1,000 boxes, 0.8 s for 5,000: every box is still awake at its end, the
// first fall asleep a little later) or of the sleeping pile. The awake
// piles' `awake` counter is the fewest bodies awake at the end of any turn.
#define VT_PILE(fn, boxes, steps) \
    BENCHMARK(fn)->Arg(boxes)->Iterations((steps) / kTurn)->UseManualTime()->Unit(benchmark::kMicrosecond)
VT_PILE(BM_DensePileAwake, 1000, 100);
VT_PILE(BM_DensePileAwake, 5000, 40);
VT_PILE(BM_DensePileAsleep, 1000, 500);
VT_PILE(BM_DensePileAsleep, 5000, 200);
BENCHMARK(BM_ShotsOverRestingPile)->Arg(0)->Arg(1000)->Iterations(500)->Unit(benchmark::kMicrosecond);
