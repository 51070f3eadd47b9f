// PLACEHOLDER for the main menu (built later): a play button that opens
// "LevelSelection". Like the real menu it sets the time scale back to 1.
#pragma once

#include "platform/Engine.h"

class PlaceholderMainMenu : public engine::Behaviour {
    VT_COMPONENT(PlaceholderMainMenu)
public:
    void awake() override;
    void Play();
};
