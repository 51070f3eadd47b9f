/*
 * Exposes the agent's settings as named fields and forwards its calls to the NavigationSystem,
 * which moves it. Enabling registers the agent there and disabling removes it. Without a
 * navigation system, orders return false and distance and velocity read zero.
 */
#include "platform/nav/NavMeshAgent.h"

#include "platform/nav/NavigationSystem.h"

namespace engine {

VT_REGISTER(NavMeshAgent, 0) {
    c.field("speed", &NavMeshAgent::speed);
    c.field("acceleration", &NavMeshAgent::acceleration);
    c.field("angularSpeed", &NavMeshAgent::angularSpeed);
    c.field("stoppingDistance", &NavMeshAgent::stoppingDistance);
    c.field("radius", &NavMeshAgent::radius);
    c.field("height", &NavMeshAgent::height);
    c.field("isStopped", &NavMeshAgent::isStopped);
    c.field("updateRotation", &NavMeshAgent::updateRotation);
}

void NavMeshAgent::onEnable() {
    if (auto* ns = NavigationSystem::get()) ns->addAgent(this);
}

void NavMeshAgent::onDisable() {
    if (auto* ns = NavigationSystem::get()) ns->removeAgent(this);
}

bool NavMeshAgent::setDestination(const Vec3& target) {
    auto* ns = NavigationSystem::get();
    return ns && ns->agentSetDestination(this, target);
}

void NavMeshAgent::resetPath() {
    if (auto* ns = NavigationSystem::get()) ns->agentResetPath(this);
    // Cleared here because the system only drops the crowd's target; left set, the next placement
    // on the mesh would take up the old destination again.
    hasPath_ = false;
}

// The index is -1 whenever the crowd holds no slot for this agent.
bool NavMeshAgent::isOnNavMesh() const { return crowdIndex_ >= 0 && isActiveAndEnabled(); }

float NavMeshAgent::remainingDistance() const {
    auto* ns = NavigationSystem::get();
    return ns ? ns->agentRemainingDistance(this) : 0.0f;
}

Vec3 NavMeshAgent::velocity() const {
    auto* ns = NavigationSystem::get();
    return ns ? ns->agentVelocity(this) : Vec3{};
}

bool NavMeshAgent::warp(const Vec3& position) {
    auto* ns = NavigationSystem::get();
    return ns && ns->agentWarp(this, position);
}

}  // namespace engine
