#include "platform/window/KeyBinding.h"

namespace engine {

VT_REGISTER(KeyBinding, 0) {
    c.field("key", &KeyBinding::key);
    c.field("joystick", &KeyBinding::joystick);
    c.field("label", &KeyBinding::label);
    c.field("alsoKey", &KeyBinding::alsoKey);
}

}  // namespace engine
