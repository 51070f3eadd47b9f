// A crossing of lanes. Its child RoadNodes are the places where lanes enter
// and leave it; a lane from one of its nodes to another is driven only by
// vehicles that hold the junction. Vehicles from one entry at a time hold it
// (those queued behind each other go through together), the one that has
// waited longest is let in next, and a vehicle is let in only when the lane
// it leaves by has room for it, so no one stops inside the crossing.
#pragma once

#include "platform/Engine.h"

namespace engine {

class RoadJunction : public Behaviour {
    VT_COMPONENT(RoadJunction)
public:
    // While another entry has waited this long, no more vehicles from the
    // entry that holds the junction join those already in it.
    float maxWait = 4.0f;
};

}  // namespace engine
