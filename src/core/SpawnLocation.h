// Remembers the spawn point an enemy was placed at, so its death can name
// the point to refill.
#pragma once

#include "platform/Engine.h"

class SpawnLocation : public engine::Behaviour {
    VT_COMPONENT(SpawnLocation)
public:
    int spawnIndex = 0;
    void SetIndex(int index) { spawnIndex = index; }
    int GetIndex() const { return spawnIndex; }
};
