#include "platform/window/KeyboardControls.h"

#include <cctype>

#include "platform/Engine.h"
#include "platform/input/Joystick.h"
#include "platform/input/PointerInput.h"
#include "platform/widgets/RectTransform.h"
#include "platform/window/KeyBinding.h"

namespace engine {

namespace {
bool g_keyboardUsed = false;

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Which way a movement key pushes; false for other keys.
bool movement(const std::string& k, bool** flag, bool& up, bool& down, bool& left, bool& right) {
    std::string u = upper(k);
    if (u == "W" || u == "UP") *flag = &up;
    else if (u == "S" || u == "DOWN") *flag = &down;
    else if (u == "A" || u == "LEFT") *flag = &left;
    else if (u == "D" || u == "RIGHT") *flag = &right;
    else return false;
    return true;
}

// The movement keys take the joystick a finger would take there: of the live
// ones, the one drawn last (on top), so a form's own joystick laid over
// another's is the one that moves.
KeyBinding* joystickBinding() {
    if (!Engine::exists()) return nullptr;
    KeyBinding* top = nullptr;
    for (KeyBinding* b : Engine::current().findObjectsOfType<KeyBinding>())
        if (b->joystick && b->isActiveAndEnabled()) top = b;
    return top;
}
}  // namespace

KeyBinding* findKeyBinding(const std::string& key) {
    if (!Engine::exists()) return nullptr;
    std::string want = upper(key);
    for (KeyBinding* b : Engine::current().findObjectsOfType<KeyBinding>())
        if (!b->joystick && b->isActiveAndEnabled() && upper(b->key) == want) return b;
    return nullptr;
}

namespace {
GamepadKeys& padTable() {
    static GamepadKeys keys;
    return keys;
}
}  // namespace

void KeyboardControls::setGamepadKeys(GamepadKeys keys) { padTable() = std::move(keys); }
const GamepadKeys& KeyboardControls::gamepadKeys() { return padTable(); }

std::string KeyboardControls::triggerKey(bool right) {
    const char* own = right ? kRightTrigger : kLeftTrigger;
    return findKeyBinding(own) ? own : padTable().triggers;
}

bool KeyboardControls::keyboardUsed() { return g_keyboardUsed; }
void KeyboardControls::resetForTests() { g_keyboardUsed = false; }

void KeyboardControls::keyDown(const std::string& key) {
    g_keyboardUsed = true;
    bool* flag = nullptr;
    if (movement(key, &flag, up_, down_, left_, right_)) {
        *flag = true;
        updateJoystick();
        return;
    }
    std::string k = upper(key);
    if (held_.count(k)) return;
    KeyBinding* b = findKeyBinding(k);
    auto* rt = b ? b->gameObject().getComponent<RectTransform>() : nullptr;
    if (!rt) return;
    int id = nextPointer_++;
    if (nextPointer_ > kFirstKeyPointer + 90) nextPointer_ = kFirstKeyPointer;
    held_[k] = id;
    PointerInput::down(id, rt->screenRect().center());
}

void KeyboardControls::keyUp(const std::string& key) {
    bool* flag = nullptr;
    if (movement(key, &flag, up_, down_, left_, right_)) {
        *flag = false;
        updateJoystick();
        return;
    }
    auto it = held_.find(upper(key));
    if (it == held_.end()) return;
    PointerInput::up(it->second);
    held_.erase(it);
}

void KeyboardControls::setStick(Vec2 axes) {
    stick_ = axes.length() < 0.2f ? Vec2{} : axes;
    updateJoystick();
}

void KeyboardControls::releaseAll() {
    for (auto& [k, id] : held_) PointerInput::up(id);
    held_.clear();
    up_ = down_ = left_ = right_ = false;
    stick_ = {};
    updateJoystick();
}

void KeyboardControls::updateJoystick() {
    Vec2 dir{(right_ ? 1.0f : 0.0f) - (left_ ? 1.0f : 0.0f), (up_ ? 1.0f : 0.0f) - (down_ ? 1.0f : 0.0f)};
    dir = dir.normalized() + stick_;
    if (dir.length() > 1) dir = dir.normalized();
    KeyBinding* b = joystickBinding();
    auto* rt = b ? b->gameObject().getComponent<RectTransform>() : nullptr;
    if (dir.length() < 1e-3f || !rt) {
        if (joystickHeld_) PointerInput::up(kJoystickPointer);
        joystickHeld_ = false;
        return;
    }
    UiRect r = rt->screenRect();
    Vec2 c = r.center();
    float radius = 0.5f * std::min(r.width, r.height);
    if (auto* j = b->gameObject().getComponent<Joystick>()) {
        c = j->centreOnScreen();
        radius = j->movementRange * rt->scaleFactor();
    }
    if (!joystickHeld_) PointerInput::down(kJoystickPointer, c);
    joystickHeld_ = true;
    PointerInput::move(kJoystickPointer, c + Vec2{dir.x * radius, dir.y * radius});
}

}  // namespace engine
