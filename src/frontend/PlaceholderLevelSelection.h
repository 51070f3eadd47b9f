// PLACEHOLDER for the level selection (built later): stores the chosen level
// the way the real one does and opens "GamePlay".
//   ChooseLevel(n): "CurrentLevel" = n - 1, "FreeMode" = 0 (n is 1..30)
//   ChooseFreeMode(): "FreeMode" = 1, "CurrentLevel" left as it is
#pragma once

#include "platform/Engine.h"

class PlaceholderLevelSelection : public engine::Behaviour {
    VT_COMPONENT(PlaceholderLevelSelection)
public:
    void ChooseLevel(int levelNumber);
    void ChooseFreeMode();
    void Back();
};
