#include "platform/window/KeyboardControls.h"

#include <cctype>
#include <cmath>
#include <vector>

#include "platform/Engine.h"
#include "platform/input/Joystick.h"
#include "platform/input/PointerInput.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Canvas.h"
#include "platform/widgets/Graphic.h"
#include "platform/widgets/HoldButton.h"
#include "platform/widgets/RectTransform.h"
#include "platform/window/KeyBinding.h"

namespace engine {

namespace {
bool g_keyboardUsed = false;
std::map<std::string, std::string> g_chosen;    // control key -> chosen key, as given
std::map<std::string, std::string> g_byChosen;  // CHOSEN KEY -> control key (upper case)
std::function<void(const std::string&)> g_capture;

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
    for (KeyBinding* b : KeyBinding::inScene())
        if (b->joystick && b->isActiveAndEnabled()) top = b;
    return top;
}
}  // namespace

namespace {
// Whether a finger at `at` would reach the control of `b`: nothing (a pop-up,
// a dialog's backdrop) lies over it there.
bool reachableAt(KeyBinding& b, Vec2 at) {
    Behaviour* own = pointerHandlerOf(&b.gameObject());
    Graphic* hit = own ? Canvas::raycast(at) : nullptr;
    return hit && pointerHandlerOf(&hit->gameObject()) == own;
}
bool reachable(KeyBinding& b) {
    auto* rt = RectTransform::of(b.gameObject());
    if (!rt) return false;
    Vec2 at = rt->screenRect().center();
    if (auto* j = b.gameObject().getComponent<Joystick>()) at = j->centreOnScreen();
    return reachableAt(b, at);
}
}  // namespace

KeyBinding* findKeyBinding(const std::string& key) {
    if (!Engine::exists()) return nullptr;
    std::string want = upper(key);
    // Of the live controls bound to the key, the first a finger could reach
    // (Escape on the pause button under the open pause dialog is not it, the
    // dialog's own Escape is), a control's own key before a second one; else
    // the first live one, as a finger would meet whatever covers it.
    KeyBinding* best[4] = {};  // reachable own key, reachable second key, own key, second key
    for (KeyBinding* b : KeyBinding::inScene()) {
        if (b->joystick || !b->isActiveAndEnabled()) continue;
        int rank = upper(b->key) == want ? 0 : (!b->alsoKey.empty() && upper(b->alsoKey) == want) ? 1 : -1;
        if (rank < 0) continue;
        if (reachable(*b)) {
            if (!best[rank]) best[rank] = b;
        } else if (!best[rank + 2]) {
            best[rank + 2] = b;
        }
        if (best[0]) break;
    }
    for (KeyBinding* b : best)
        if (b) return b;
    return nullptr;
}

bool hasReachableBinding(const std::string& key) {
    KeyBinding* b = findKeyBinding(key);
    return b && reachable(*b);
}

bool bindingReachable(KeyBinding& b) { return reachable(b); }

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
    if (findKeyBinding(own)) return own;
    return padTable().triggers.empty() ? padTable().triggers : keyFor(padTable().triggers);
}

namespace {
Ref<GameObject>& highlight() {
    static Ref<GameObject> h;
    return h;
}

// The buttons a finger could tap now, in the scene's order.
std::vector<Button*> tappableButtons() {
    std::vector<Button*> out;
    if (!Engine::exists()) return out;
    for (Button* b : Engine::current().findObjectsOfType<Button>()) {
        if (!b->interactable || !b->isActiveAndEnabled() || !Canvas::isShown(b->gameObject())) continue;
        auto* rt = RectTransform::of(b->gameObject());
        Graphic* hit = rt ? Canvas::raycast(rt->screenRect().center()) : nullptr;
        if (hit && pointerHandlerOf(&hit->gameObject()) == b) out.push_back(b);
    }
    return out;
}

bool tappable(GameObject* go) {
    if (!go) return false;
    for (Button* b : tappableButtons())
        if (&b->gameObject() == go) return true;
    return false;
}
}  // namespace

bool KeyboardControls::playControlsOnScreen() {
    if (!Engine::exists()) return false;
    if (KeyBinding* b = joystickBinding(); b && reachable(*b)) return true;
    for (HoldButton* h : Engine::current().findObjectsOfType<HoldButton>()) {
        if (!h->isActiveAndEnabled() || !Canvas::isShown(h->gameObject())) continue;
        auto* rt = RectTransform::of(h->gameObject());
        Graphic* hit = rt ? Canvas::raycast(rt->screenRect().center()) : nullptr;
        if (hit && pointerHandlerOf(&hit->gameObject()) == h) return true;
    }
    return false;
}

GameObject* KeyboardControls::highlighted() {
    GameObject* go = highlight().get();
    return go && !playControlsOnScreen() && tappable(go) ? go : nullptr;
}

std::string KeyboardControls::padKey(const std::string& button) {
    auto it = padTable().buttons.find(button);
    std::string key = it == padTable().buttons.end() ? "" : it->second;
    std::string menu;
    if (button == "dpup") menu = "Up";
    else if (button == "dpdown") menu = "Down";
    else if (button == "dpleft") menu = "Left";
    else if (button == "dpright") menu = "Right";
    else if (button == "a" || button == "start") menu = "Return";
    else if (button == "b" || button == "back") menu = "Escape";
    // In play every button is the table's key; in a menu too where that
    // key's control is there to take it, else the button's menu role.
    // The pad presses the control itself: it sends the key the player chose for it.
    if (menu.empty() || playControlsOnScreen()) return key.empty() ? key : keyFor(key);
    if (!key.empty() && hasReachableBinding(key)) return keyFor(key);
    return menu;
}

void KeyboardControls::moveHighlight(Vec2 dir) {
    std::vector<Button*> all = tappableButtons();
    if (all.empty()) return;
    GameObject* from = highlight().get();
    Button* current = nullptr;
    for (Button* b : all)
        if (&b->gameObject() == from) current = b;
    if (!current) {
        // The first move on a screen lands on its first button.
        highlight() = &all.front()->gameObject();
        return;
    }
    Vec2 c = RectTransform::of(current->gameObject())->screenRect().center();
    Button* best = nullptr;
    float bestCost = 0;
    for (Button* b : all) {
        if (b == current) continue;
        Vec2 d = RectTransform::of(b->gameObject())->screenRect().center() - c;
        float along = d.x * dir.x + d.y * dir.y;
        if (along <= 1) continue;  // not that way
        float across = std::abs(d.x * dir.y - d.y * dir.x);
        float cost = along + 2 * across;
        if (!best || cost < bestCost) {
            best = b;
            bestCost = cost;
        }
    }
    if (best) highlight() = &best->gameObject();
}

bool KeyboardControls::keyboardUsed() { return g_keyboardUsed; }
void KeyboardControls::resetForTests() {
    g_keyboardUsed = false;
    highlight() = Ref<GameObject>();
    setChosenKeys({});
    g_capture = nullptr;
}

bool KeyboardControls::reservedKey(const std::string& key) {
    bool* flag = nullptr;
    bool u = false, d = false, l = false, r = false;
    const std::string k = upper(key);
    return k.empty() || movement(k, &flag, u, d, l, r) || k == "ESCAPE" || k == "RETURN";
}

void KeyboardControls::setChosenKeys(std::map<std::string, std::string> chosen) {
    g_chosen.clear();
    g_byChosen.clear();
    for (auto& [own, key] : chosen) {
        if (reservedKey(own) || reservedKey(key) || upper(own) == upper(key)) continue;
        if (g_byChosen.count(upper(key))) continue;  // a key presses one control
        g_byChosen[upper(key)] = upper(own);
        g_chosen[own] = key;
    }
}

const std::map<std::string, std::string>& KeyboardControls::chosenKeys() { return g_chosen; }

std::string KeyboardControls::keyFor(const std::string& own) {
    const std::string u = upper(own);
    for (auto& [o, k] : g_chosen)
        if (upper(o) == u) return k;
    return own;
}

std::string KeyboardControls::controlKeyOf(const std::string& pressed) {
    const std::string u = upper(pressed);
    if (auto it = g_byChosen.find(u); it != g_byChosen.end()) return it->second;
    for (auto& [o, k] : g_chosen)
        if (upper(o) == u) return "";  // its control moved to another key
    return u;
}

void KeyboardControls::captureNextKey(std::function<void(const std::string&)> take) { g_capture = std::move(take); }
bool KeyboardControls::capturingKey() { return static_cast<bool>(g_capture); }

void KeyboardControls::keyDown(const std::string& key) {
    g_keyboardUsed = true;
    if (g_capture) {
        // The key is the player's new choice, not a press (Escape cancels).
        auto take = std::move(g_capture);
        g_capture = nullptr;
        take(upper(key) == "ESCAPE" ? std::string() : key);
        return;
    }
    bool* flag = nullptr;
    if (movement(key, &flag, up_, down_, left_, right_)) {
        *flag = true;
        if (joystickHeld_ || playControlsOnScreen()) {
            updateJoystick();
        } else {
            // A menu: the arrows (W A S D too) move the highlight.
            moveHighlight(flag == &up_ ? Vec2{0, 1} : flag == &down_ ? Vec2{0, -1} : flag == &left_ ? Vec2{-1, 0} : Vec2{1, 0});
        }
        return;
    }
    const std::string pressed = upper(key);
    if (held_.count(pressed)) return;
    const std::string k = controlKeyOf(pressed);
    if (k.empty()) return;
    KeyBinding* b = findKeyBinding(k);
    // A key presses its own control only. One covered by a dialog or a
    // pop-up takes no key: a press at its place would tap what covers it
    // (a skill's key under the pause dialog would tap "Menu" and end the level).
    if (b && !reachable(*b)) b = nullptr;
    auto* rt = b ? b->gameObject().getComponent<RectTransform>() : nullptr;
    // In a menu, Return with no control of its own taps the highlighted
    // button (the first one of the screen when the keys have not moved it yet).
    if (!rt && k == "RETURN" && !playControlsOnScreen()) {
        GameObject* go = highlighted();
        if (!go) {
            std::vector<Button*> all = tappableButtons();
            go = all.empty() ? nullptr : &all.front()->gameObject();
        }
        rt = go ? RectTransform::of(*go) : nullptr;
    }
    if (!rt) return;
    int id = nextPointer_++;
    if (nextPointer_ > kFirstKeyPointer + 90) nextPointer_ = kFirstKeyPointer;
    held_[pressed] = id;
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
    if (!joystickHeld_ && !playControlsOnScreen()) {
        // A menu: each push of the stick moves the highlight one step, the
        // way it points most; it must come back towards the centre first.
        if (stickArmed_ && stick_.length() >= 0.6f) {
            stickArmed_ = false;
            moveHighlight(std::abs(stick_.x) >= std::abs(stick_.y) ? Vec2{stick_.x > 0 ? 1.0f : -1.0f, 0}
                                                                   : Vec2{0, stick_.y > 0 ? 1.0f : -1.0f});
        }
        if (stick_.length() < 0.3f) stickArmed_ = true;
        return;
    }
    updateJoystick();
}

void KeyboardControls::releaseAll() {
    for (auto& [k, id] : held_) PointerInput::up(id);
    held_.clear();
    up_ = down_ = left_ = right_ = false;
    stick_ = {};
    stickArmed_ = true;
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
