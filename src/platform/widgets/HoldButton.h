// A button that is held rather than clicked (the fire buttons).
//
// Press: `onHold` handlers are called with true, then the `onPress` handlers
// (with their own bound argument), the code listeners with true, and the
// virtual button `virtualButton` (if named) goes down. Release: the same with
// false, `onRelease`, and the virtual button comes up.
// It lets go by itself when the finger lifts or slides off it, when the
// pointer is cancelled, when it is hidden (object inactive, component
// disabled, its graphic disabled) or made non-interactable, and when it is
// destroyed, so a fire button can never stay held.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/input/PointerEvent.h"
#include "platform/widgets/Button.h"

namespace engine {

class HoldButton : public Behaviour, public PointerHandler {
    VT_COMPONENT(HoldButton)
public:
    bool interactable = true;
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    std::vector<ButtonBinding> onHold;     // called with true on press, false on release
    std::vector<ButtonBinding> onPress;    // called with their bound argument on press
    std::vector<ButtonBinding> onRelease;  // called with their bound argument on release
    std::string virtualButton;             // VirtualInput button held with it ("FireBullets")

    bool held() const { return pointer_ != kNone; }
    // Code listeners, called with true on press and false on release.
    void addListener(std::function<void(bool)> fn) { listeners_.push_back(std::move(fn)); }
    void removeAllListeners() { listeners_.clear(); }
    // Press and release from code (not through a pointer); false when it
    // cannot be pressed (not interactable, not live) or is already held.
    bool press();
    void release();

    void onPointerDown(const PointerEvent& e) override;
    void onPointerUp(const PointerEvent& e) override;
    void onPointerExit(const PointerEvent& e) override;
    void update() override;
    void onDisable() override;

private:
    static constexpr int kNone = -2;
    static constexpr int kCode = -3;  // held by press()
    bool begin(int pointer);
    void notify(bool down);
    int pointer_ = kNone;
    std::vector<std::function<void(bool)>> listeners_;
};

}  // namespace engine
