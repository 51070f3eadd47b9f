// Ties a key to the on-screen control on this object: the key presses the
// control through the same pointer path a finger takes (so locks, cooldowns
// and non-interactable buttons hold for keys too). With `joystick` set, the
// movement keys (W A S D and the arrows) drag this joystick instead. Once a
// keyboard was used, the key's name is shown next to the control.
#pragma once

#include "platform/Engine.h"

namespace engine {

class KeyBinding : public Behaviour {
    VT_COMPONENT(KeyBinding)
public:
    std::string key;        // "Space", "1", "T", "Escape", ... (the key's printed name)
    bool joystick = false;  // driven by W A S D and the arrows
    std::string label;      // shown instead of the key name when set
    const std::string& shownName() const { return label.empty() ? key : label; }
};

}  // namespace engine
