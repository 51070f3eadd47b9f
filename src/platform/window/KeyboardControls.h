// Turns keys and gamepad input into presses of on-screen controls (see
// KeyBinding). The window host feeds it; tests feed it directly.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/Math.h"

namespace engine {

class GameObject;
class KeyBinding;

// Which key each gamepad button presses, so that a pad works the on-screen
// controls as the keys do. Buttons by SDL's names ("a", "b", "x", "y",
// "leftshoulder", "rightshoulder", "start", "back", ...). `triggers` is the
// key a trigger presses when no control of its own is on screen (see
// triggerKey). The left stick moves the joystick. The program sets the table
// at start; unset, the buttons and triggers press nothing.
struct GamepadKeys {
    std::map<std::string, std::string> buttons;
    std::string triggers;
};

// Menus without a finger: on a screen with no controls of play a finger
// could reach (no joystick, no held button: a menu, or play under a
// dialog), the arrow keys and W A S D move a highlight among the buttons a
// finger could tap, and Return taps the highlighted one (a pad's d-pad or
// left stick, A and Start do the same through the window host; see padKey).
// The first move on a screen puts the highlight on its first such button,
// and Return before any move taps that one: a screen's main action comes
// first in its scene. The interface draws a frame around the highlight.
class KeyboardControls {
public:
    // Pointer ids of keys, apart from fingers and the mouse.
    static constexpr int kJoystickPointer = 900;
    static constexpr int kFirstKeyPointer = 901;

    // A key went down or up (auto-repeat already filtered). Movement keys
    // move the joystick; any other key presses the control bound to it.
    void keyDown(const std::string& key);
    void keyUp(const std::string& key);
    // The gamepad's left stick (x right, y up, -1..1); small values count as centred.
    void setStick(Vec2 axes);
    // The gamepad's keys (the program's table).
    static void setGamepadKeys(GamepadKeys keys);
    static const GamepadKeys& gamepadKeys();
    // The key a gamepad trigger presses: the control bound to "RightTrigger"
    // or "LeftTrigger" when one is on screen (a car's pedals), else the
    // table's key of both triggers ("" for none).
    static constexpr const char* kRightTrigger = "RightTrigger";
    static constexpr const char* kLeftTrigger = "LeftTrigger";
    static std::string triggerKey(bool right);
    // Lets go of everything (focus lost).
    void releaseAll();
    // The key a pad button sends: the table's, unless no control of that key
    // is on screen to take it; then, in a menu, the key for its menu role
    // (the d-pad's arrows, A and Start Return, B and Back Escape).
    static std::string padKey(const std::string& button);
    // Whether controls of play (a joystick, a held button) are on screen and
    // not covered; false in a menu, where the keys move the highlight.
    static bool playControlsOnScreen();
    // The button the highlight is on: nullptr in play, and on a screen the
    // keys have not moved it on yet.
    static GameObject* highlighted();
    // Whether a key was pressed since the program started (the key names are shown from then on).
    static bool keyboardUsed();

    // The player's own keys (a setting): a control's key as the scenes bind
    // it ("Space", "1") -> the key the player chose for it ("F"). A chosen
    // key presses that control, and the control's own key then presses
    // nothing (unless it was chosen for another control). The movement keys,
    // Escape and Return keep their roles and are never chosen.
    static void setChosenKeys(std::map<std::string, std::string> chosen);
    static const std::map<std::string, std::string>& chosenKeys();
    // The key that presses the control bound to `own` (the name shown on it).
    static std::string keyFor(const std::string& own);
    // The control key a pressed key stands for ("" when it stands for none).
    static std::string controlKeyOf(const std::string& pressed);
    // Movement keys, Escape and Return (and their pad roles) are not the player's to move.
    static bool reservedKey(const std::string& key);
    // The next key pressed goes to `take` instead of the controls (a
    // settings screen waiting for a new key); Escape gives it "" (cancelled).
    static void captureNextKey(std::function<void(const std::string& key)> take);
    static bool capturingKey();
    static void resetForTests();

private:
    void updateJoystick();
    void moveHighlight(Vec2 dir);
    std::map<std::string, int> held_;  // key -> pointer id pressing its control
    int nextPointer_ = kFirstKeyPointer;
    bool up_ = false, down_ = false, left_ = false, right_ = false;
    Vec2 stick_;
    bool stickArmed_ = true;  // in a menu: the stick is back near the centre, its next push moves the highlight
    bool joystickHeld_ = false;
};

// The live binding for `key` (or its `alsoKey`): the first in the hierarchy
// whose control a finger could reach, else the first; nullptr when none.
KeyBinding* findKeyBinding(const std::string& key);
// Whether a control bound to `key` is on screen and not covered.
bool hasReachableBinding(const std::string& key);
// Whether a finger could reach the control of `b` now: nothing (a dialog, an
// advert) lies over it.
bool bindingReachable(KeyBinding& b);

}  // namespace engine
