// A point of a pedestrian route: the route is the point's parent, its
// points are the parent's children in order, and pedestrians walk them in
// a loop. The kit lists every live path point (the population manager brings
// pedestrians in at one the player cannot see).
#pragma once

#include "platform/Engine.h"

namespace engine {

class PathPoint : public Behaviour {
    VT_COMPONENT(PathPoint)
public:
    void onEnable() override;
    void onDisable() override;
};

// Implemented by a pedestrian's behaviour: told which route to walk, from
// which point, before its first frame.
class RouteFollower {
public:
    virtual ~RouteFollower() = default;
    virtual void followRoute(Transform& route, int firstPoint) = 0;
};

}  // namespace engine
