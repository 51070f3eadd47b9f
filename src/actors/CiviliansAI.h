// A civilian: walks its closed path of waypoints for ever (the children of
// `path`, from `startingPoint`, moving on each time it reaches its current
// point), runs for a few seconds when hurt, and when its health runs out is
// credited to the player, falls dead and is removed 2.5 s later. The traffic
// kit's population manager, bringing a civilian in, gives it its path.
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/anim/Animator.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/Rigidbody.h"
#include "platform/traffic/PathPoint.h"

class CiviliansAI : public engine::Behaviour, public engine::RouteFollower {
    VT_COMPONENT(CiviliansAI)
public:
    engine::Ref<engine::Transform> path;  // its children are the path points, in order
    int startingPoint = 0;
    int destroyPoints = 0;
    engine::Ref<engine::NavMeshAgent> agent;
    engine::Ref<engine::Rigidbody> rb;
    engine::Ref<engine::Animator> myAnim;

    void start() override;
    void onTriggerEnter(engine::Collider& other) override;

    void GetDamage(float damge);
    void Run();
    void IncreaseSpeed();
    void EndRun();
    void GetPathChild();
    void Death();

    void followRoute(engine::Transform& route, int firstPoint) override;

    float health() const { return health_; }
    bool isDead() const { return isDead_; }
    int counter() const { return counter_; }
    engine::Transform* target() const { return target_.get(); }

    static constexpr float kRunSpeed = 6;
    static constexpr float kWalkSpeed = 2;

private:
    void headFor(int index);
    std::vector<engine::Ref<engine::Transform>> points_;
    int counter_ = 0;
    engine::Ref<engine::Transform> target_;
    float health_ = 100;
    bool isDead_ = false;
};
