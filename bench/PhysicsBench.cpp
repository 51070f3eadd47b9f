// Physics layer against raw Bullet in the same run: 1,000 boxes dropped in
// a pile on the ground, with contact begin/end callbacks on, first while
// they tumble (every body awake), then once the pile has gone to sleep.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"

using namespace engine;

namespace {

constexpr int kBoxes = 1000;
constexpr int kMeasuredSteps = 150;  // 3 s of tumbling
constexpr int kSettleSteps = 1500;   // 30 s: every box asleep
constexpr float kStep = 0.02f;

// Where box i starts: a loose 10 x 10 grid of columns, 10 high, slightly offset.
btVector3 boxStart(int i) {
    int x = i % 10, z = (i / 10) % 10, y = i / 100;
    return {x * 1.2f + (y % 2) * 0.3f, 0.6f + y * 1.15f, z * 1.2f + (y % 3) * 0.2f};
}

class PileCounter : public Behaviour {
    VT_COMPONENT(PileCounter)
public:
    int enters = 0, exits = 0;
    void onCollisionEnter(const Collision&) override { ++enters; }
    void onCollisionExit(const Collision&) override { ++exits; }
};
VT_REGISTER(PileCounter, 0) {}

struct LayerPile {
    std::unique_ptr<Engine> eng;
    PhysicsSystem* ps = nullptr;
    std::vector<PileCounter*> counters;
    LayerPile() {
        Engine::Config cfg;
        eng = std::make_unique<Engine>(cfg);
        ps = eng->system<PhysicsSystem>();
        GameObject* ground = eng->createObject("Ground");
        ground->transform().setPosition({5, -0.5f, 5});
        ground->addComponent<BoxCollider>()->setSize({200, 1, 200});
        for (int i = 0; i < kBoxes; ++i) {
            btVector3 p = boxStart(i);
            GameObject* g = eng->createObject("Box");
            g->transform().setPosition({float(p.x()), float(p.y()), float(p.z())});
            g->addComponent<BoxCollider>();
            g->addComponent<Rigidbody>();
            counters.push_back(g->addComponent<PileCounter>());
        }
    }
    void step() { ps->onFixedStep(kStep); }
};

struct RawPile {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape groundShape{btVector3(100, 0.5f, 100)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    RawPile() {
        world.setGravity({0, -9.81f, 0});
        btRigidBody::btRigidBodyConstructionInfo gi(0, nullptr, &groundShape);
        gi.m_startWorldTransform.setOrigin({5, -0.5f, 5});
        bodies.push_back(std::make_unique<btRigidBody>(gi));
        world.addRigidBody(bodies.back().get());
        btVector3 inertia;
        boxShape.calculateLocalInertia(1, inertia);
        for (int i = 0; i < kBoxes; ++i) {
            btRigidBody::btRigidBodyConstructionInfo bi(1, nullptr, &boxShape, inertia);
            bi.m_startWorldTransform.setOrigin(boxStart(i));
            bodies.push_back(std::make_unique<btRigidBody>(bi));
            bodies.back()->setDamping(0, 1 - 1 / 1.05f);  // the layer's default angular drag
            world.addRigidBody(bodies.back().get());
        }
    }
    ~RawPile() {
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }
    void step() { world.stepSimulation(kStep, 0, kStep); }
};

void BM_PileAwake_Layer(benchmark::State& state) {
    LayerPile pile;
    for (auto _ : state) pile.step();
    int enters = 0;
    double height = 0;
    for (auto* c : pile.counters) enters += c->enters, height += c->transform().position().y;
    state.counters["enters"] = enters;
    state.counters["height"] = height / kBoxes;
}
void BM_PileAwake_RawBullet(benchmark::State& state) {
    RawPile pile;
    for (auto _ : state) pile.step();
    double height = 0;
    for (size_t i = 1; i < pile.bodies.size(); ++i) height += pile.bodies[i]->getWorldTransform().getOrigin().y();
    state.counters["height"] = height / kBoxes;
    state.counters["manifolds"] = pile.dispatcher.getNumManifolds();
}
void BM_PileAsleep_Layer(benchmark::State& state) {
    LayerPile pile;
    for (int i = 0; i < kSettleSteps; ++i) pile.step();
    for (auto _ : state) pile.step();
    state.counters["pairs"] = double(pile.ps->contactPairCount());
}
void BM_PileAsleep_LayerWithoutContacts(benchmark::State& state) {
    LayerPile pile;
    for (int i = 0; i < kSettleSteps; ++i) pile.step();
    pile.ps->setContactEvents(false);
    for (auto _ : state) pile.step();
}
void BM_PileAsleep_RawBullet(benchmark::State& state) {
    RawPile pile;
    for (int i = 0; i < kSettleSteps; ++i) pile.step();
    for (auto _ : state) pile.step();
    int awake = 0;
    for (auto& b : pile.bodies) awake += b->isActive();
    state.counters["awake"] = awake;
}

}  // namespace

BENCHMARK(BM_PileAwake_Layer)->Iterations(kMeasuredSteps)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PileAwake_RawBullet)->Iterations(kMeasuredSteps)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PileAsleep_Layer)->Iterations(500)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PileAsleep_LayerWithoutContacts)->Iterations(500)->Repetitions(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PileAsleep_RawBullet)->Iterations(500)->Repetitions(3)->Unit(benchmark::kMicrosecond);
