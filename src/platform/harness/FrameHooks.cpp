#include "platform/harness/FrameHooks.h"

#include <climits>
#include <vector>

#include "platform/Engine.h"
#include "platform/physics/Physics.h"

namespace engine::harness {
namespace {
struct Hook {
    int id;
    bool atStart;
    std::function<void()> fn;
};
// Never destroyed: the owners of hooks (a script, a trace file, a recorder)
// may themselves be statics that let go of their hooks at exit, after a
// destroyed registry would be gone.
std::vector<Hook>& hooks() {
    static auto* h = new std::vector<Hook>;
    return *h;
}
int nextId = 1;

void runHooks(bool atStart) {
    if (hooks().empty()) return;
    // A copy: hooks may add or remove hooks (a script that ends removes
    // itself); one removed during this pass is not called any more.
    auto copy = hooks();
    for (auto& h : copy) {
        if (h.atStart != atStart) continue;
        bool live = false;
        for (auto& x : hooks()) live |= x.id == h.id;
        if (live) h.fn();
    }
}

class HarnessSystem : public System {
public:
    void onFrameStart() override {
        // The hooks (the bot above all) may query the physics world, which
        // brings it up to date first. It is brought up to date here whether or
        // not they do, so a recorded run and its replay, which has no bot,
        // simulate the same world.
        if (!hooks().empty()) Physics::syncTransforms();
        runHooks(true);
    }
    void onEndOfFrame() override { runHooks(false); }
};
}  // namespace

int addFrameStartHook(std::function<void()> fn) {
    hooks().push_back({nextId, true, std::move(fn)});
    return nextId++;
}
int addEndOfFrameHook(std::function<void()> fn) {
    hooks().push_back({nextId, false, std::move(fn)});
    return nextId++;
}
void removeFrameHook(int id) {
    std::erase_if(hooks(), [&](const Hook& h) { return h.id == id; });
}

namespace {
std::vector<std::function<void()>>& traceStarts() {
    static std::vector<std::function<void()>> v;
    return v;
}
}  // namespace
void onTraceStart(std::function<void()> fn) { traceStarts().push_back(std::move(fn)); }
void traceStarted() {
    for (auto& f : traceStarts()) f();
}

}  // namespace engine::harness

using engine::harness::HarnessSystem;
VT_SYSTEM(HarnessSystem, INT_MIN);
