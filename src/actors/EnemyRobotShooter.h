// The enemy robot's decisions: it patrols between the level's spawn points,
// notices the player entering its sensing sphere (for good), then chases
// the player beyond 30 units and stands and fires within 30. Its shots come
// from the shooting animation's `EnemyShoot` event.
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/physics/Rigidbody.h"

namespace engine {
class NavMeshAgent;
class Animator;
class SphereCollider;
}
class EnemyRobotMover;
class EnemyFireGroundedRobot;

class EnemyRobotShooter : public engine::Behaviour {
    VT_COMPONENT(EnemyRobotShooter)
public:
    // The patrol points (the children of the level's spawn-point group).
    struct WayPoints {
        std::vector<engine::Ref<engine::Transform>> wP;
    };

    static constexpr float kFireRange = 30;
    static constexpr float kPatrolSpeed = 2.5f;
    static constexpr float kChaseSpeed = 10;

    engine::Ref<engine::Rigidbody> rgb;
    WayPoints wayPoint;
    engine::Ref<engine::GameObject> bulletParticle;  // template: the shot
    engine::Ref<engine::Transform> bulletSpawnPoint;
    float bulletSpeed = 40;
    engine::Ref<engine::Transform> targetOther;
    engine::Ref<engine::Transform> playerTarget;
    bool isWalker = false;
    engine::Ref<engine::NavMeshAgent> agent;
    engine::Ref<EnemyRobotMover> eRM;
    bool isTarget = false;
    engine::Ref<EnemyFireGroundedRobot> eFG;

    void awake() override;
    void start() override;
    void update() override;
    void onTriggerEnter(engine::Collider& other) override;

    void WalkingWayPoints();
    void AttackPlayer();
    void EnemyShoot();
    void DisableThings();

    int patrolIndex() const { return random; }
    // Whether `c` is this robot's sensing sphere.
    bool isSensor(const engine::Collider& c) const;

private:
    engine::Animator* animator() const;
    int random = 0;
    bool once = false;
    engine::Ref<engine::SphereCollider> sensor_;  // the sensing trigger
};
