// The same prop under its second name, used by part of the scene data:
// identical fields, timings and log text.
#pragma once

#include "combat/PseudoDynamicObject.h"

namespace Game::GlobalComponent {

class PseudoDynamicObject : public ::PseudoDynamicObject {
    VT_COMPONENT(PseudoDynamicObject)
};

}  // namespace Game::GlobalComponent
