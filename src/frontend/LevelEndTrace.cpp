/*
 * Follows the trace's own records to sum up each level as it ends. onRecord keeps the running
 * state and, at an end screen, fills pending_; flush writes it from the end-of-frame hook, so
 * nothing is emitted while another record is still being handled.
 */
#include "frontend/LevelEndTrace.h"

#include <memory>

#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/harness/FrameHooks.h"

namespace game {

LevelEndTrace::LevelEndTrace() {
    sink_ = engine::Trace::addSink([this](const nlohmann::json& r) { onRecord(r); });
    hook_ = engine::harness::addEndOfFrameHook([this] { flush(); });
}

LevelEndTrace::~LevelEndTrace() {
    engine::Trace::removeSink(sink_);
    engine::harness::removeFrameHook(hook_);
}

void LevelEndTrace::onRecord(const nlohmann::json& r) {
    const std::string type = r.value("type", "");
    if (type == "level") {
        inLevel_ = true;
        level_ = r.value("index", -1);
        startedAt_ = r.value("t", 0.0);
        health_ = 1;
        points_ = 0;
    } else if (type == "health") {
        // A record without a value leaves the last known one standing.
        health_ = r.value("value", health_);
    } else if (type == "points") {
        points_ = r.value("total", points_);
    } else if (type == "screen" && inLevel_ && r.value("shown", false)) {
        const std::string name = r.value("name", "");
        if (name != "WinDialouge" && name != "LoseDialouge") return;
        // The first end screen ends the level; the game stops there (time scale 0).
        inLevel_ = false;
        // A loss counts as death only if the last health seen was 0 or less: lost at 0.2, the
        // cause is "time".
        bool won = name == "WinDialouge";
        pending_ = {{"level", level_},
                    {"result", won ? "won" : "lost"},
                    {"cause", won ? "points" : health_ <= 0 ? "death" : "time"},
                    {"points", points_},
                    {"seconds", r.value("t", 0.0) - startedAt_}};
    }
}

void LevelEndTrace::flush() {
    if (pending_.is_null()) return;
    nlohmann::json rec = std::move(pending_);
    // Cleared before emitting, so one ending is written once; with the trace off it is dropped.
    pending_ = nullptr;
    if (engine::Trace::enabled()) engine::Trace::emit("level_end", std::move(rec));
}

namespace {
// The program's: made when its trace starts, kept to the end of the process.
[[maybe_unused]] const bool registered = [] {
    // The static keeps a single observer however often a trace starts; a second would write each
    // ending twice.
    engine::harness::onTraceStart([] {
        static std::unique_ptr<LevelEndTrace> observer;
        if (!observer) observer = std::make_unique<LevelEndTrace>();
    });
    return true;
}();
}  // namespace

}  // namespace game
