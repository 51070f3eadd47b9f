// PLACEHOLDER for the splash page (built later): shows nothing and moves on
// to build index 1 after a moment, so the program starts at index 0.
#pragma once

#include "platform/Engine.h"

class PlaceholderSplash : public engine::Behaviour {
    VT_COMPONENT(PlaceholderSplash)
public:
    float seconds = 1.5f;
    void start() override;
    void MoveOn();
};
