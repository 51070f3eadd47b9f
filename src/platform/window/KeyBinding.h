// Ties a key to the on-screen control on this object: the key presses the
// control through the same pointer path a finger takes (so locks, cooldowns
// and non-interactable buttons hold for keys too). With `joystick` set, the
// movement keys (W A S D and the arrows) drag this joystick instead. Once a
// keyboard was used, the key's name is shown next to the control.
// `alsoKey` is a second key for the same control, not shown: Escape on the
// controls that go back (a phone's back button and a pad's Back send it),
// Return on a screen's main action.
#pragma once

#include <vector>

#include "platform/Engine.h"

namespace engine {

class KeyBinding : public Behaviour {
    VT_COMPONENT(KeyBinding)
public:
    std::string key;        // "Space", "1", "T", "Escape", ... (the key's printed name)
    bool joystick = false;  // driven by W A S D and the arrows
    std::string label;      // shown instead of the key name when set
    std::string alsoKey;    // a second key that presses it, not shown
    // The label, else the key that presses it now (the player's choice, KeyboardControls::keyFor).
    std::string shownName() const;

    // The bindings on active objects of the running scene, in scene order
    // (its roots in order, each depth first), as a search of the scene finds
    // them. The search is made again only after a binding was enabled or
    // disabled (which includes its object being shown or hidden) or
    // something was re-parented: the keys and the gamepad's stick ask on
    // every event, and the key labels on every frame.
    static std::vector<KeyBinding*> inScene();

    void onEnable() override;
    void onDisable() override;
};

}  // namespace engine
