// Moves its object along its own right axis at `speed` units per second.
#pragma once

#include "platform/Engine.h"

class NewBehaviourScript : public engine::Behaviour {
    VT_COMPONENT(NewBehaviourScript)
public:
    float speed = 0;
    void update() override;
};
