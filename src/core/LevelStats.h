// The data of one level: its time limit and the points needed to win it.
#pragma once

#include "platform/Engine.h"

class LevelStats : public engine::Behaviour {
    VT_COMPONENT(LevelStats)
public:
    float time = 0;       // seconds
    int pointsToWin = 0;
};
