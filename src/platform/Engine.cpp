#include "platform/Engine.h"

#include <algorithm>
#include <cassert>

#include "platform/Time.h"

namespace engine {

namespace {
Engine* g_current = nullptr;

struct SystemReg {
    std::string name;
    int priority;
    SystemFactory factory;
};
std::vector<SystemReg>& systemRegs() {
    static std::vector<SystemReg> r;
    return r;
}
}  // namespace

void registerSystem(const char* name, int priority, SystemFactory factory) {
    systemRegs().push_back({name, priority, factory});
}

Component* resolveComponent(Handle h) { return g_current ? g_current->objects().resolve(h) : nullptr; }
GameObject* resolveObject(Handle h) { return g_current ? g_current->objects().resolveObject(h) : nullptr; }

Engine& Engine::current() {
    assert(g_current && "no Engine exists");
    return *g_current;
}
bool Engine::exists() { return g_current != nullptr; }

Engine::Engine() : Engine(Config{}) {}

Engine::Engine(Config config)
    : config_(std::move(config)),
      objects_(scheduler_),
      scheduler_(objects_),
      scenes_(config_.assetsDir, objects_, systems_) {
    assert(!g_current && "only one Engine at a time");
    g_current = this;
    Time::reset();
    createSystems();
}

void Engine::createSystems() {
    if (config_.noSystems) return;
    auto regs = systemRegs();
    std::stable_sort(regs.begin(), regs.end(), [](auto& a, auto& b) { return a.priority < b.priority; });
    for (auto& r : regs) {
        if (std::find(config_.withoutSystems.begin(), config_.withoutSystems.end(), r.name) != config_.withoutSystems.end())
            continue;
        auto s = r.factory();
        System* raw = s.get();
        systemsByType_[std::type_index(typeid(*raw))] = raw;
        systems_.push_back(std::move(s));
    }
}

Engine::~Engine() {
    // Tear down every object with its callbacks, then the systems.
    objects_.destroyAll();
    scenes_.freeTemplates();
    scheduler_.destroyAllSequences();
    scenes_.freeLoads();
    systems_.clear();
    systemsByType_.clear();
    g_current = nullptr;
}

// ---------------------------------------------------------------------------
// The frame, top to bottom. docs/ENGINE.md describes it with the same numbers.
void Engine::frame(double realDt) {
    frameRealDelta_ = realDt;
    if (paused_) {
        // The application is paused (an advert in front of it, focus lost): the
        // game does not advance; only real time moves on, and the systems see
        // the frame start (outside services tick, the host polls input) and render.
        Time::beginPausedFrame(realDt);
        for (auto& s : systems_) s->onFrameStart();
        for (auto& s : systems_) s->onRender();
        return;
    }
    Time::beginFrame(realDt);                             // 1. time

    for (auto& s : systems_) s->onFrameStart();          // 2. input events
    objects_.runStarts();                                 // 3. first-frame set-ups that are due

    fixedAccumulator_ += Time::delta_;                    // 4. fixed steps of game time
    int steps = 0;
    const int maxSteps = static_cast<int>(Time::kMaxFrameTime / Time::kFixedStep + 0.5) + 1;
    while (fixedAccumulator_ >= Time::kFixedStep - 1e-9 && steps < maxSteps) {
        fixedAccumulator_ -= Time::kFixedStep;
        ++steps;
        Time::beginFixedStep();
        objects_.runFixedUpdates();
        for (auto& s : systems_) s->onFixedStep(Time::kFixedStep);
        Time::endFixedStep();
    }
    if (steps == maxSteps) fixedAccumulator_ = std::min(fixedAccumulator_, Time::kFixedStep);

    objects_.runUpdates();                                // 5. per-frame updates
    scheduler_.runDue();                                  // 6. delayed calls and sequences due
    for (auto& s : systems_) s->onAnimate(Time::delta_);  // 7. animation
    objects_.runLateUpdates();                            // 8. late updates
    for (auto& s : systems_) s->onLateUpdate();
    for (auto& s : systems_) s->onRender();               // 9. rendering
    scheduler_.runEndOfFrame();                           // 10. end-of-frame waits, then the systems' end of frame
    for (auto& s : systems_) s->onEndOfFrame();
    objects_.flushDestroyed();                            // 11. destruction
    scenes_.processLoads();                               // 12. scene switch when a load is complete
}

void Engine::runFrames(int count, double dt) {
    for (int i = 0; i < count; ++i) frame(dt);
}

void Engine::runSeconds(double seconds, double dt) {
    int n = static_cast<int>(seconds / dt + 0.5);
    runFrames(n, dt);
}

void Engine::setApplicationPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    for (auto& s : systems_) s->onApplicationPause(paused);
    objects_.applicationPaused(paused);
}

void Engine::lowMemory() {
    for (auto& s : systems_) s->onLowMemory();
}

}  // namespace engine
