/*
 * Plays a script from two callbacks: a frame-start hook that gives inputs and moves through the
 * steps, and a trace sink that marks the current wait as met. next_ names the current step, and
 * advance() resets the anchors from which the following step's delay is measured. Inputs that end
 * later sit in pending_ and are released before new steps run. A wait that times out stops the
 * steps for good and asks the engine to quit.
 */
#include "platform/harness/ScriptPlayer.h"

#include <cstdio>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/harness/FrameHooks.h"

namespace engine::harness {
namespace {
constexpr double kEps = 1e-9;  // game time adds up 1/60 s steps; 30 of them are 0.5 s

// A string is compared without its JSON quotes, other values as JSON prints them: the number 3
// becomes the text 3.
std::string fieldText(const nlohmann::json& v) {
    return v.is_string() ? v.get<std::string>() : v.dump();
}
}  // namespace

ScriptPlayer::ScriptPlayer(Script script) : script_(std::move(script)) {
    // The first step has no step before it, so its delay counts from the player's creation.
    anchorGame_ = Time::time();
    anchorReal_ = Time::unscaledTime();
    anchorFrame_ = Time::frameCount();
    frameHook_ = addFrameStartHook([this] { onFrameStart(); });
    traceSink_ = Trace::addSink([this](const nlohmann::json& r) { onRecord(r); });
}

ScriptPlayer::~ScriptPlayer() {
    removeFrameHook(frameHook_);
    Trace::removeSink(traceSink_);
}

// Sets a flag and leaves moving on to onFrameStart(). A record counts only while its wait is the
// current step; fields the wait does not name are ignored.
void ScriptPlayer::onRecord(const nlohmann::json& rec) {
    if (failed_ || waitMatched_ || next_ >= script_.steps.size()) return;
    const ScriptStep& s = script_.steps[next_];
    if (s.action != ScriptStep::Action::Wait || rec.value("type", "") != s.eventType) return;
    for (auto& [k, v] : s.eventFields)
        if (!rec.contains(k) || fieldText(rec[k]) != v) return;
    waitMatched_ = true;
}

bool ScriptPlayer::ready(const ScriptStep& s) const {
    switch (s.timing.kind) {
        case StepTiming::Kind::Now: return true;
        case StepTiming::Kind::At: return Time::time() >= s.timing.value - kEps;
        case StepTiming::Kind::AfterGame: return Time::time() - anchorGame_ >= s.timing.value - kEps;
        case StepTiming::Kind::AfterReal: return Time::unscaledTime() - anchorReal_ >= s.timing.value - kEps;
        // Frame counts are whole, so no tolerance is needed; a value of 2.5 is met at the third
        // frame.
        case StepTiming::Kind::AfterFrames: return Time::frameCount() - anchorFrame_ >= s.timing.value;
    }
    return true;
}

void ScriptPlayer::advance() {
    ++next_;
    waitMatched_ = false;
    anchorGame_ = Time::time();
    anchorReal_ = Time::unscaledTime();
    anchorFrame_ = Time::frameCount();
}

void ScriptPlayer::onFrameStart() {
    // Releases of held inputs first: a hold of 1 s ends before what comes 1 s later.
    for (size_t i = 0; i < pending_.size();) {
        const Pending& p = pending_[i];
        bool due = p.byFrame ? Time::frameCount() >= static_cast<long long>(p.due) : Time::time() >= p.due - kEps;
        if (!due) {
            ++i;
            continue;
        }
        // Copied first, because p is no longer valid after erase(). The next entry then slides
        // into place i, so i stays.
        InputEvent e = p.input;
        pending_.erase(pending_.begin() + static_cast<long>(i));
        giveInput(e);
    }
    // Runs as many steps as are due, so a chain of Now steps plays in one frame.
    while (!failed_ && next_ < script_.steps.size()) {
        const ScriptStep& s = script_.steps[next_];
        if (s.action == ScriptStep::Action::Wait) {
            if (!waitMatched_) {
                // The timeout runs from the moment the step before was done. next_ stays on the
                // wait, so finished() remains false after a failure.
                if (Time::unscaledTime() - anchorReal_ >= s.timeout - kEps) {
                    failed_ = true;
                    char secs[32];
                    std::snprintf(secs, sizeof secs, "%g", s.timeout);
                    failure_ = script_.file + ":" + std::to_string(s.line) + ": no '" + s.eventType +
                               "' record came within " + secs + " s";
                    if (Trace::enabled())
                        Trace::emit("script", {{"line", s.line}, {"action", "wait"}, {"result", "timeout"}});
                    // What comes after the wait assumed it; playing on would test nothing.
                    if (Engine::exists()) Engine::current().quit();
                }
                return;
            }
            if (Trace::enabled()) Trace::emit("script", {{"line", s.line}, {"action", "wait"}, {"result", "done"}});
            advance();
            continue;
        }
        if (!ready(s)) return;
        run(s);
        advance();
    }
}

void ScriptPlayer::run(const ScriptStep& s) {
    using A = ScriptStep::Action;
    using K = InputEvent::Kind;
    auto give = [&](K kind) {
        InputEvent e;
        e.kind = kind;
        e.target = s.target;
        e.x = s.x;
        e.y = s.y;
        return giveInput(e);
    };
    // A negative duration means a tap: a key pressed at frame 40 is released at frame 41. Because
    // pending_ was already walked in this pass, even a duration of 0 lasts until the next one.
    auto later = [&](K kind, double duration) {
        InputEvent e;
        e.kind = kind;
        e.target = s.target;
        if (duration < 0) pending_.push_back({true, static_cast<double>(Time::frameCount() + 1), e});
        else pending_.push_back({false, Time::time() + duration, e});
    };
    InputOutcome r;
    switch (s.action) {
        case A::Press: r = give(K::Press); break;
        case A::Release: r = give(K::Release); break;
        case A::Click: r = give(K::Click); break;
        case A::Hold:
            r = give(K::Press);
            later(K::Release, s.duration);
            break;
        case A::Drag:
            r = give(K::Drag);
            // Nothing is queued for 0 or less; later() would take a negative duration as a tap and
            // end the drag one frame on.
            if (s.duration > 0) later(K::DragEnd, s.duration);
            break;
        case A::Key:
            r = give(K::KeyDown);
            later(K::KeyUp, s.duration);
            break;
        case A::Quit:
            if (Engine::exists()) Engine::current().quit();
            break;
        case A::Wait: break;
    }
    if (Trace::enabled()) {
        nlohmann::json rec = {{"line", s.line}, {"action", actionName(s.action)}, {"result", resultName(r.result)}};
        if (!s.target.empty()) rec["target"] = s.target;
        Trace::emit("script", std::move(rec));
    }
}

}  // namespace engine::harness
