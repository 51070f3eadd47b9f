#include "platform/harness/InputPort.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <vector>

#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Store.h"
#include "platform/Trace.h"
#include "platform/input/Joystick.h"
#include "platform/input/PointerInput.h"
#include "platform/input/WidgetDriver.h"
#include "platform/window/KeyBinding.h"
#include "platform/window/KeyboardControls.h"

namespace engine::harness {
namespace {

constexpr const char* kKindNames[] = {"press",        "release",      "click",      "drag",  "drag_end",
                                      "key_down",     "key_up",       "pointer_down", "pointer_move",
                                      "pointer_up",   "stick",        "screen",     "focus",       "app"};
constexpr int kKinds = static_cast<int>(std::size(kKindNames));

// One keyboard for every source of keys (scripts, the bot, the window), so a
// key held by one is let go by another, as on a real keyboard.
KeyboardControls& keyboard() {
    static KeyboardControls k;
    return k;
}

// One finger per widget, so a thumb can hold the joystick while another
// finger holds the fire button. Pointer ids start high to stay clear of the
// window host's mouse and touches.
class FingerDriver : public InputDriver {
public:
    InputOutcome apply(const InputEvent& e) override {
        using K = InputEvent::Kind;
        if (e.kind == K::KeyDown || e.kind == K::KeyUp) return key(e);
        Engine& eng = Engine::current();
        WidgetDriver widgets(eng);
        if (e.kind == K::Release || e.kind == K::DragEnd) {
            // A finger lifts wherever it is, whatever became of the widget.
            auto it = fingers_.find(e.target);
            if (it != fingers_.end()) {
                if (PointerInput::isDown(it->second)) PointerInput::up(it->second);
                fingers_.erase(it);
            }
            return {};
        }
        // A finger already on the joystick just moves: the knob it dragged
        // away from the centre no longer covers the centre, and that is fine.
        if (e.kind == K::Drag) {
            auto it = fingers_.find(e.target);
            if (it != fingers_.end() && PointerInput::isDown(it->second))
                if (GameObject* go = widgets.findAny(e.target))
                    if (Joystick* j = go->getComponent<Joystick>(); j && j->held()) {
                        PointerInput::move(it->second, joystickPoint(*go, *j, e));
                        return {};
                    }
        }
        if (DriveResult r = widgets.canPress(e.target); !r) return {classify(r.error), r.error};
        GameObject* go = widgets.findAny(e.target);
        Vec2 at = widgets.centreOf(*go);
        switch (e.kind) {
            case K::Click: {
                // A finger of its own: a tap on a widget another finger holds
                // leaves that finger where it is.
                int id = freeFinger();
                PointerInput::down(id, at);
                PointerInput::up(id, at);
                return {};
            }
            case K::Press: {
                int id = fingerFor(e.target);
                if (!PointerInput::isDown(id)) PointerInput::down(id, at);
                return {};
            }
            case K::Drag: {
                Joystick* j = go->getComponent<Joystick>();
                if (!j) return {InputResult::NotAWidget, e.target + ": has no Joystick"};
                int id = fingerFor(e.target);
                if (!PointerInput::isDown(id)) PointerInput::down(id, at);
                PointerInput::move(id, joystickPoint(*go, *j, e));
                return {};
            }
            default: return {};
        }
    }

private:
    // Where a finger puts the joystick's axes at the event's values.
    static Vec2 joystickPoint(GameObject& go, Joystick& j, const InputEvent& e) {
        RectTransform* rt = j.handle.get() ? j.handle.get() : go.getComponent<RectTransform>();
        float scale = rt ? rt->scaleFactor() : 1.0f;
        return j.centreOnScreen() + Vec2{e.x, e.y} * (j.movementRange * scale);
    }
    // Keys go where the window's keys go: movement keys drag the joystick,
    // other keys press the on-screen control bound to them.
    InputOutcome key(const InputEvent& e) {
        if (e.kind == InputEvent::Kind::KeyUp) {
            keyboard().keyUp(e.target);
            return {};
        }
        static const char* const kMovement[] = {"W", "A", "S", "D", "UP", "DOWN", "LEFT", "RIGHT"};
        std::string u = e.target;
        for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        bool movement = false;
        for (const char* m : kMovement) movement |= u == m;
        // A key with nothing bound to it still counts as the keyboard being used.
        keyboard().keyDown(e.target);
        if (!movement && !findKeyBinding(e.target))
            return {InputResult::NotAWidget, "key '" + e.target + "': no control on screen is bound to it"};
        return {};
    }
    static InputResult classify(const std::string& why) {
        if (why.find("no such object") != std::string::npos) return InputResult::Missing;
        if (why.find("hidden") != std::string::npos) return InputResult::Hidden;
        if (why.find("not interactable") != std::string::npos) return InputResult::NotInteractable;
        if (why.find("covered by") != std::string::npos) return InputResult::Covered;
        return InputResult::NotAWidget;
    }
    int fingerFor(const std::string& target) {
        auto it = fingers_.find(target);
        if (it != fingers_.end()) return it->second;
        int id = freeFinger();
        fingers_[target] = id;
        return id;
    }
    int freeFinger() const {
        int id = kFirstFinger;
        for (bool taken = true; taken;) {
            taken = false;
            for (auto& [t, f] : fingers_) taken |= f == id;
            if (taken) ++id;
        }
        return id;
    }
    static constexpr int kFirstFinger = 100;
    std::map<std::string, int> fingers_;
};

// Why the app stands still: no focus, in the background. It runs again once
// neither holds. Kept per engine (a new engine starts in the foreground).
struct LifeState {
    const Engine* engine = nullptr;
    bool focusLost = false, background = false;
};
LifeState& life() {
    static LifeState s;
    if (s.engine != &Engine::current()) {
        s = {&Engine::current()};
        Application::setFocused(true);
        Application::setInBackground(false);
    }
    return s;
}

void standStill() {
    // What is held would never be let go: keys and fingers lift.
    keyboard().releaseAll();
    PointerInput::cancelAll();
    if (!Engine::current().applicationPaused()) Engine::current().setApplicationPaused(true);
}
void runAgainIfFree() {
    const LifeState& s = life();
    if (!s.focusLost && !s.background && Engine::current().applicationPaused()) Engine::current().setApplicationPaused(false);
}

InputOutcome applyLife(const InputEvent& e) {
    LifeState& s = life();
    if (e.target == "background") {
        s.background = true;
        Application::setInBackground(true);
        standStill();
        Store::instance().retrySaving();
    } else if (e.target == "foreground") {
        s.background = false;
        Application::setInBackground(false);
        runAgainIfFree();
    } else if (e.target == "low_memory") {
        Log::warning("the system says memory runs short: saving, and dropping what can be made again");
        Store::instance().retrySaving();
        Engine::current().lowMemory();
    } else if (e.target == "terminating") {
        Store::instance().retrySaving();
        Engine::current().quit();
    } else {
        return {InputResult::Unsupported, "app: '" + e.target + "' is not a change of the app's life"};
    }
    return {};
}

// A window's devices, applied as they came.
InputOutcome applyRaw(const InputEvent& e) {
    using K = InputEvent::Kind;
    switch (e.kind) {
        case K::PointerDown: PointerInput::down(e.pointer, {e.x, e.y}); break;
        case K::PointerMove: PointerInput::move(e.pointer, {e.x, e.y}); break;
        case K::PointerUp: PointerInput::up(e.pointer, {e.x, e.y}); break;
        case K::Stick: keyboard().setStick({e.x, e.y}); break;
        case K::Screen: Screen::setSize(std::max(1, int(e.x)), std::max(1, int(e.y))); break;
        case K::Focus:
            life().focusLost = e.target == "lost";
            Application::setFocused(e.target != "lost");
            if (e.target == "lost") standStill();
            else runAgainIfFree();
            break;
        case K::App: return applyLife(e);
        default: break;
    }
    return {};
}

std::unique_ptr<InputDriver>& driver() {
    static std::unique_ptr<InputDriver> d;
    return d;
}
std::vector<std::pair<int, std::function<void(const InputEvent&)>>>& observers() {
    static std::vector<std::pair<int, std::function<void(const InputEvent&)>>> o;
    return o;
}
int nextObserver = 1;

}  // namespace

const char* resultName(InputResult r) {
    switch (r) {
        case InputResult::Ok: return "ok";
        case InputResult::Missing: return "missing";
        case InputResult::Hidden: return "hidden";
        case InputResult::NotInteractable: return "not_interactable";
        case InputResult::Covered: return "covered";
        case InputResult::NotAWidget: return "not_a_widget";
        case InputResult::Unsupported: return "unsupported";
    }
    return "?";
}

nlohmann::json InputEvent::toJson() const {
    nlohmann::json j = {{"action", kKindNames[static_cast<int>(kind)]}};
    if (!target.empty() || !raw()) j["target"] = target;
    if (kind == Kind::Drag || raw()) {
        if (kind != Kind::Focus && kind != Kind::App) {
            j["x"] = x;
            j["y"] = y;
        }
    }
    if (kind == Kind::PointerDown || kind == Kind::PointerMove || kind == Kind::PointerUp) j["pointer"] = pointer;
    return j;
}

bool InputEvent::fromJson(const nlohmann::json& j, InputEvent& out) {
    if (!j.is_object() || !j.contains("action") || !j["action"].is_string()) return false;
    std::string a = j["action"].get<std::string>();
    int k = -1;
    for (int i = 0; i < kKinds; ++i)
        if (a == kKindNames[i]) k = i;
    if (k < 0) return false;
    out = InputEvent{};
    out.kind = static_cast<Kind>(k);
    const bool needsTarget = !out.raw() || out.kind == Kind::Focus || out.kind == Kind::App;
    if (j.contains("target")) {
        if (!j["target"].is_string()) return false;
        out.target = j["target"].get<std::string>();
    } else if (needsTarget) {
        return false;
    }
    if (out.kind == Kind::Focus && out.target != "lost" && out.target != "gained") return false;
    if (out.kind == Kind::Drag || (out.raw() && out.kind != Kind::Focus && out.kind != Kind::App)) {
        // Stick axes and pixel positions: far inside what a float holds.
        constexpr double kLargest = 1e6;
        if (!j.contains("x") || !j.contains("y") || !j["x"].is_number() || !j["y"].is_number()) return false;
        const double x = j["x"].get<double>(), y = j["y"].get<double>();
        if (!(std::fabs(x) <= kLargest) || !(std::fabs(y) <= kLargest)) return false;
        out.x = static_cast<float>(x);
        out.y = static_cast<float>(y);
    }
    if (out.kind == Kind::PointerDown || out.kind == Kind::PointerMove || out.kind == Kind::PointerUp) {
        // The mouse is 0, fingers 1 to 64 (what the window hands out).
        constexpr int64_t kMaxPointer = 64;
        if (!j.contains("pointer") || !j["pointer"].is_number_integer()) return false;
        const int64_t p = j["pointer"].get<int64_t>();
        if (p < 0 || p > kMaxPointer || (j["pointer"].is_number_unsigned() && j["pointer"].get<uint64_t>() > uint64_t(kMaxPointer)))
            return false;
        out.pointer = static_cast<int>(p);
    }
    return true;
}

void setInputDriver(std::unique_ptr<InputDriver> d) { driver() = std::move(d); }

InputOutcome giveInput(const InputEvent& e) {
    for (auto& [id, fn] : std::vector(observers())) fn(e);
    if (!Engine::exists()) return {InputResult::Missing, e.target + ": no engine is running"};
    if (!driver()) driver() = std::make_unique<FingerDriver>();
    InputOutcome r = e.raw() ? applyRaw(e) : driver()->apply(e);
    // Stamped once the input is given, so it can carry what the finger met.
    // Pointer movements are recorded but not traced: a mouse moves hundreds
    // of times a second and says little to a reader of the trace.
    if (Trace::enabled() && e.kind != InputEvent::Kind::PointerMove) {
        nlohmann::json rec = e.toJson();
        rec["result"] = resultName(r.result);
        if (!r.reason.empty()) rec["reason"] = r.reason;
        Trace::emit("input", std::move(rec));
    }
    return r;
}

int addInputObserver(std::function<void(const InputEvent&)> fn) {
    int id = nextObserver++;
    observers().emplace_back(id, std::move(fn));
    return id;
}

void removeInputObserver(int id) {
    auto& o = observers();
    std::erase_if(o, [&](auto& p) { return p.first == id; });
}

}  // namespace engine::harness
