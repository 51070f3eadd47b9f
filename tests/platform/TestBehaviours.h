// Small behaviours that record what the engine calls on them.
#pragma once

#include <string>
#include <vector>

#include "platform/Engine.h"

namespace testing_support {

// One list serves every recorder in the process and outlives each test, so a test must clear it
// before relying on its contents.
std::vector<std::string>& events();
inline void record(const std::string& s) { events().push_back(s); }

// Each callback appends "label:event" using the label at that moment, so changing the label later
// leaves earlier entries as they were.
class Recorder : public engine::Behaviour {
    VT_COMPONENT(Recorder)
    std::string label = "r";
    int counter = 0;
    engine::Ref<engine::GameObject> link;
    engine::Ref<Recorder> peer;
    std::vector<engine::Ref<engine::Transform>> points;
    float speed = 1.5f;
    void awake() override { record(label + ":awake"); }
    void onEnable() override { record(label + ":enable"); }
    void start() override { record(label + ":start"); }
    void update() override { record(label + ":update"); }
    void fixedUpdate() override { record(label + ":fixed"); }
    void lateUpdate() override { record(label + ":late"); }
    void onDisable() override { record(label + ":disable"); }
    void onDestroy() override { record(label + ":destroy"); }
    void onApplicationPause(bool p) override { record(label + (p ? ":paused" : ":resumed")); }
    void Ping() { record(label + ":Ping"); ++counter; }
    // The entry holds the argument, not the running total: Add(3) with label "r" records "r:Add3"
    // whatever counter was before.
    void Add(int n) { counter += n; record(label + ":Add" + std::to_string(n)); }
};

// Runs before Recorder (lower execution order).
class EarlyRecorder : public Recorder {
    VT_COMPONENT(EarlyRecorder)
};

// Only start/awake, no per-frame callbacks.
class Quiet : public engine::Behaviour {
    VT_COMPONENT(Quiet)
    std::string label = "q";
    void awake() override { record(label + ":awake"); }
    void start() override { record(label + ":start"); }
    // Keeps no counter, unlike Recorder::Ping, so tests have to count the "q:Ping" entries in
    // events().
    void Ping() { record(label + ":Ping"); }
};

}  // namespace testing_support
