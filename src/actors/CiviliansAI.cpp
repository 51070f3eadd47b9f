/*
 * Sends a navigation agent round a list of points and reacts to damage. start() copies the
 * children of `path` into points_, headFor() sets one as the destination, and touching a
 * "waypoint" trigger selects the next. GetDamage() leads to Run() while health remains, otherwise
 * to the reward and Death(); Run() leaves its later stages to timed calls.
 */
#include "actors/CiviliansAI.h"

#include <string>

#include "platform/Log.h"
#include "platform/physics/Collider.h"
#include "ui/UIManager.h"

using namespace engine;

VT_REGISTER(CiviliansAI, 0) {
    c.field("path", &CiviliansAI::path);
    c.field("startingPoint", &CiviliansAI::startingPoint);
    c.field("destroyPoints", &CiviliansAI::destroyPoints);
    c.field("agent", &CiviliansAI::agent);
    c.field("rb", &CiviliansAI::rb);
    c.field("myAnim", &CiviliansAI::myAnim);
    c.method("GetDamage", &CiviliansAI::GetDamage);
    c.method("Run", &CiviliansAI::Run);
    c.method("IncreaseSpeed", &CiviliansAI::IncreaseSpeed);
    c.method("EndRun", &CiviliansAI::EndRun);
    c.method("GetPathChild", &CiviliansAI::GetPathChild);
    c.method("Death", &CiviliansAI::Death);
}

// Only stores the route. The points are read from it in start(), so it has to be called before
// then to take effect.
void CiviliansAI::followRoute(Transform& route, int firstPoint) {
    path = &route;
    startingPoint = firstPoint;
}

void CiviliansAI::GetPathChild() {
    points_.clear();
    if (Transform* p = path.get())
        for (Transform* c : p->children()) points_.emplace_back(c);
}

void CiviliansAI::start() {
    GetPathChild();
    if (points_.empty()) {
        Log::error("CiviliansAI on '" + gameObject().name() + "': its path has no points; it stands where it is");
        return;
    }
    const int n = static_cast<int>(points_.size());
    if (startingPoint < 0 || startingPoint >= n) {
        Log::error("CiviliansAI on '" + gameObject().name() + "': startingPoint " + std::to_string(startingPoint) +
                   " is not a point of its path (0.." + std::to_string(n - 1) + "); it starts at point 0");
        // With four points the valid indexes are 0 to 3, so a startingPoint of 4 falls back to 0
        // here. headFor() does no range check of its own.
        startingPoint = 0;
    }
    headFor(startingPoint);
}

void CiviliansAI::headFor(int index) {
    counter_ = index;
    target_ = points_[static_cast<size_t>(index)].get();
    // If the point no longer exists, the agent is given no new destination.
    if (NavMeshAgent* a = agent.get(); a && target_) a->setDestination(target_->position());
}

void CiviliansAI::onTriggerEnter(Collider& other) {
    if (!other.gameObject().compareTag("waypoint") || points_.empty()) return;
    int next = counter_ + 1;
    // Closes the loop: with four points, 3 is followed by 0.
    if (next >= static_cast<int>(points_.size())) next = 0;
    headFor(next);
}

void CiviliansAI::GetDamage(float damge) {
    health_ -= damge;
    if (health_ > 0) {
        Run();
        return;
    }
    if (isDead_) return;
    // The reward comes before Death(), which sets isDead_; the check above then keeps later hits
    // from crediting it again.
    if (UIManager::instance) UIManager::instance->AddToReward(destroyPoints);
    if (Rigidbody* body = rb.get()) Engine::current().destroyImmediate(body);
    Death();
}

// The civilian first stands still for 0.8 s with the run animation on, then moves at speed 6, and
// drops back to 2 six seconds after the hit.
void CiviliansAI::Run() {
    if (Animator* a = myAnim.get()) a->setBool("isRun", true);
    if (NavMeshAgent* a = agent.get()) a->isStopped = true;
    invoke("IncreaseSpeed", 0.8f);
    invoke("EndRun", 6.0f);
}

void CiviliansAI::IncreaseSpeed() {
    if (NavMeshAgent* a = agent.get()) {
        a->isStopped = false;
        a->speed = kRunSpeed;
    }
}

void CiviliansAI::EndRun() {
    if (Animator* a = myAnim.get()) a->setBool("isRun", false);
    if (NavMeshAgent* a = agent.get()) a->speed = kWalkSpeed;
}

void CiviliansAI::Death() {
    if (isDead_) return;
    isDead_ = true;
    if (NavMeshAgent* a = agent.get()) a->isStopped = true;
    if (Animator* a = myAnim.get()) a->setTrigger("Dead");
    engine::destroy(&gameObject(), 2.5f);
}
