/*
 * Turns pointer events and code calls into one held state, kept in pointer_ as the id of whoever
 * holds the button. Presses enter through begin() and releases through release(); both do nothing
 * when there is no change to make, so notify() runs once per transition. update() and onDisable()
 * let go when no pointer event would.
 */
#include "platform/widgets/HoldButton.h"

#include "platform/Trace.h"
#include "platform/input/VirtualInput.h"
#include "platform/widgets/Canvas.h"

namespace engine {

bool HoldButton::begin(int pointer) {
    // A second finger is refused while the first holds, so the first keeps ownership.
    if (held() || !interactable || !isActiveAndEnabled()) return false;
    pointer_ = pointer;
    // pointer_ is already set here, so a handler that calls press() gets false instead of a nested
    // press.
    notify(true);
    return true;
}

bool HoldButton::press() { return begin(kCode); }

void HoldButton::release() {
    if (!held()) return;
    // Cleared before notifying, so a handler that releases or disables this button again finds
    // nothing held.
    pointer_ = kNone;
    notify(false);
}

void HoldButton::notify(bool down) {
    if (Trace::enabled()) Trace::emit(down ? "hold" : "release", {{"button", gameObject().name()}});
    if (!virtualButton.empty()) {
        if (down) VirtualInput::pressButton(virtualButton);
        else VirtualInput::releaseButton(virtualButton);
    }
    Handle self = handle();
    std::string what = "hold button '" + gameObject().name() + "'";
    // Copies: a handler may change the lists or destroy this button.
    auto hold = onHold;
    auto own = down ? onPress : onRelease;
    auto listeners = listeners_;
    // A release whose target has already gone (the scene is being torn down,
    // or the form it drove was destroyed) has nothing left to let go of.
    auto gone = [down](const ButtonBinding& b) { return !down && !b.target.get(); };
    for (auto& b : hold) {
        if (gone(b)) continue;
        ButtonBinding withState = b;
        // The bound argument is replaced in a copy, leaving the one in onHold as it was.
        withState.arg = Arg::ofBool(down);
        callBinding(withState, what.c_str());
    }
    for (auto& b : own)
        if (!gone(b)) callBinding(b, what.c_str());
    // The bindings above may have destroyed this button; its listeners are then skipped.
    if (!resolveComponent(self)) return;
    for (auto& l : listeners) l(down);
}

void HoldButton::onPointerDown(const PointerEvent& e) { begin(e.pointerId); }

void HoldButton::onPointerUp(const PointerEvent& e) {
    // An empty event releases whoever holds the button, even a press from code.
    if (e.empty() || e.pointerId == pointer_) release();
}

void HoldButton::onPointerExit(const PointerEvent& e) {
    if (e.pointerId == pointer_) release();
}

void HoldButton::update() {
    if (!held()) return;
    if (!interactable || !Canvas::isShown(gameObject())) release();
}

void HoldButton::onDisable() { release(); }

}  // namespace engine

using engine::HoldButton;

VT_REGISTER(HoldButton, 0) {
    c.field("interactable", &HoldButton::interactable);
    c.field("disabledColor", &HoldButton::disabledColor);
    c.field("onHold", &HoldButton::onHold);
    c.field("onPress", &HoldButton::onPress);
    c.field("onRelease", &HoldButton::onRelease);
    c.field("virtualButton", &HoldButton::virtualButton);
    c.method("Press", &HoldButton::press);
    c.method("Release", &HoldButton::release);
}
