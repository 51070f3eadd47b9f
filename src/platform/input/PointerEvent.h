// What a widget hears from a finger (or the mouse).
#pragma once

#include "platform/Math.h"

namespace engine {

struct PointerEvent {
    int pointerId = -1;    // -1: an empty event (no finger; "release as if lifted")
    Vec2 position;         // screen pixels, origin bottom-left, y up
    Vec2 pressPosition;    // where this pointer went down
    Vec2 delta;            // movement since the last event of this pointer
    bool canceled = false; // the press ended without a release (widget hidden, all pointers cancelled)
    bool empty() const { return pointerId < 0; }
};

// Implemented by widget behaviours that take pointer events. The dispatcher
// (PointerInput) sends each event to the first live handler on the hit
// widget's object or its ancestors. The handler that took the press owns the
// pointer until it is released: it gets every drag and the release, wherever
// the pointer goes, and a click when the release lands on it again.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void onPointerDown(const PointerEvent&) {}
    virtual void onPointerUp(const PointerEvent&) {}
    virtual void onPointerClick(const PointerEvent&) {}
    virtual void onDrag(const PointerEvent&) {}
    virtual void onPointerEnter(const PointerEvent&) {}
    virtual void onPointerExit(const PointerEvent&) {}
};

}  // namespace engine
