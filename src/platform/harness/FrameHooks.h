// Points of the frame where the harness acts: at the very start of the input
// step (before the input system hands out this frame's events, so what a
// script or a replay gives is seen in the same frame) and at the end of the
// frame (trace flushing). Run by an engine system of the lowest priority.
#pragma once

#include <functional>

namespace engine::harness {

int addFrameStartHook(std::function<void()> fn);
int addEndOfFrameHook(std::function<void()> fn);
void removeFrameHook(int id);

// Called once the program's trace is on (--trace, --script), before the first
// scene opens: observers that add records of their own derived from others
// (and cost nothing when the trace is off) start listening here.
void onTraceStart(std::function<void()> fn);
void traceStarted();

}  // namespace engine::harness
