// A point of a civilian's path. Its marker mesh (there to see the paths
// while laying them out) is switched off in play; the traffic kit lists it
// among the pedestrian path points.
#pragma once

#include "platform/traffic/PathPoint.h"

class Waypoint : public engine::PathPoint {
    VT_COMPONENT(Waypoint)
public:
    void start() override;
};
