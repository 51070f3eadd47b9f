// An agent that walks its object over the navigation mesh toward a
// destination, accelerating up to `speed` and turning toward its motion at
// `angularSpeed` degrees per second; agents steer around each other.
//
// Enabling the agent puts its object on the nearest point of the mesh (when
// one is near); disabling it leaves the object where it is. A destination is
// taken only while the agent is on the mesh. Moving the transform by hand
// moves the agent there (to the nearest mesh point).
#pragma once

#include "platform/Engine.h"

namespace engine {

class NavMeshAgent : public Behaviour {
    VT_COMPONENT(NavMeshAgent)
public:
    float speed = 3.5f;
    float acceleration = 8.0f;
    float angularSpeed = 120.0f;
    float stoppingDistance = 0.0f;
    float radius = 0.5f;
    float height = 2.0f;
    bool isStopped = false;  // halts the agent; the destination is kept
    bool updateRotation = true;

    // False (and the agent keeps its orders) when it is not on the mesh or the point is far from it.
    bool setDestination(const Vec3& target);
    Vec3 destination() const { return destination_; }
    bool hasPath() const { return hasPath_; }
    void resetPath();
    bool isOnNavMesh() const;
    // Distance left along the path to the destination (0 without one).
    float remainingDistance() const;
    Vec3 velocity() const;
    // Moves the agent to the nearest mesh point of `position` at once.
    bool warp(const Vec3& position);

    void onEnable() override;
    void onDisable() override;

    // Navigation system side.
    int crowdIndex_ = -1;
    uint32_t version_ = 0;
    Vec3 destination_;
    bool hasPath_ = false;
    bool warnedOffMesh_ = false;
    bool appliedStopped_ = false;
};

}  // namespace engine
