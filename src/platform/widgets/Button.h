// A button. Clicks (a tap that goes down and up on it, or click() from code)
// call the handlers bound in scene data (a behaviour, a method name, one
// optional argument) and those added at run time. A click on a button that is
// not interactable does nothing; its graphic is then drawn tinted by
// `disabledColor`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/input/PointerEvent.h"

namespace engine {

// One handler bound in data: {"target": "Path/To/Object", "component": "MenuScreen",
// "method": "Pause", "arg": 3}. The component may be omitted: the first
// behaviour of the target that has the method is called.
struct ButtonBinding {
    Ref<GameObject> target;
    std::string component;
    std::string method;
    Arg arg;
};

template <>
struct FieldCodec<ButtonBinding> {
    static void load(ButtonBinding& out, const json& j, LoadContext& ctx);
    static void copy(ButtonBinding& dst, const ButtonBinding& src, const CopyContext& ctx) {
        FieldCodec<Ref<GameObject>>::copy(dst.target, src.target, ctx);
        dst.component = src.component;
        dst.method = src.method;
        dst.arg = src.arg;
    }
};

// Calls a bound handler; logs one line and returns false when it cannot.
bool callBinding(const ButtonBinding& b, const char* what);

class Button : public Behaviour, public PointerHandler {
    VT_COMPONENT(Button)
public:
    bool interactable = true;
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};  // tint of the picture when not interactable
    std::vector<ButtonBinding> onClick;

    // Handlers added by code; kept until the button is destroyed.
    void addListener(std::function<void()> fn) { listeners_.push_back(std::move(fn)); }
    void removeAllListeners() { listeners_.clear(); }
    // What a tap does: nothing unless interactable and active and enabled.
    bool click();
    // A tap that lands on the button (press and release on it) clicks it.
    void onPointerClick(const PointerEvent&) override { click(); }
    // A finger is down on it (drawn pressed) from the press to the release.
    bool pressed() const { return pointer_ >= 0; }
    void onPointerDown(const PointerEvent& e) override {
        if (interactable) pointer_ = e.pointerId;
    }
    void onPointerUp(const PointerEvent& e) override {
        if (e.pointerId == pointer_ || e.empty()) pointer_ = -1;
    }
    void onDisable() override { pointer_ = -1; }

private:
    std::vector<std::function<void()>> listeners_;
    int pointer_ = -1;
};

}  // namespace engine
