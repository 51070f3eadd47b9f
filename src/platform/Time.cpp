/*
 * Advances the engine's clocks from one measured frame length: real time takes all of it, unscaled
 * time a capped part, game time that part times the scale. Fixed time moves separately, by one
 * step in each endFixedStep().
 */
#include "platform/Time.h"

#include <algorithm>

#include "platform/Trace.h"

namespace engine {

void Time::setTimeScale(float s) {
    if (s < 0) s = 0;
    if (scale_ == s) return;
    scale_ = s;
    if (Trace::enabled()) Trace::emit("timescale", {{"value", s}});
}

void Time::reset() {
    time_ = delta_ = fixedTime_ = unscaledTime_ = unscaledDelta_ = realTime_ = 0;
    fixedDelta_ = kFixedStep;
    scale_ = 1;
    frame_ = 0;
    inFixed_ = false;
}

void Time::beginFrame(double realDt) {
    realDt = std::max(0.0, realDt);
    realTime_ += realDt;
    // The scale is applied after the cap: a 0.5 s stall at scale 2 adds 0.5 s of real time, 0.1 s
    // unscaled and 0.2 s of game time.
    double capped = std::min(realDt, kMaxFrameTime);
    unscaledDelta_ = capped;
    unscaledTime_ += capped;
    delta_ = capped * scale_;
    time_ += delta_;
    ++frame_;
}

void Time::beginPausedFrame(double realDt) {
    realTime_ += std::max(0.0, realDt);
    unscaledDelta_ = 0;
    delta_ = 0;
    ++frame_;
}

void Time::beginFixedStep() { inFixed_ = true; }
void Time::endFixedStep() {
    inFixed_ = false;
    fixedTime_ += fixedDelta_;
}

}  // namespace engine
