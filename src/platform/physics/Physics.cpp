/*
 * Forwards the static query calls to the running PhysicsSystem, fetched anew on each call. Without
 * one, the queries report nothing hit and syncTransforms does nothing. The single-ray calls take
 * the first entry of the sorted list the system returns and write `hit` on success alone, so on
 * false the caller's record keeps its old contents.
 */
#include "platform/physics/Physics.h"

#include "platform/physics/PhysicsSystem.h"

namespace engine {

void Physics::syncTransforms() {
    if (auto* ps = PhysicsSystem::get()) ps->syncTransforms();
}

std::vector<Collider*> Physics::overlapSphere(const Vec3& center, float radius) {
    auto* ps = PhysicsSystem::get();
    return ps ? ps->overlapSphere(center, radius) : std::vector<Collider*>{};
}

bool Physics::raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit, bool hitTriggers) {
    auto* ps = PhysicsSystem::get();
    if (!ps) return false;
    auto hits = ps->raycast(origin, direction, maxDistance, hitTriggers, false);
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

bool Physics::raycastPast(const Rigidbody* ignore, const Vec3& origin, const Vec3& direction, float maxDistance,
                          RaycastHit& hit, bool hitTriggers) {
    auto* ps = PhysicsSystem::get();
    if (!ps) return false;
    auto hits = ps->raycast(origin, direction, maxDistance, hitTriggers, false, ignore);
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

bool Physics::raycastStatic(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit) {
    auto* ps = PhysicsSystem::get();
    if (!ps) return false;
    // The arguments after the distance read: no triggers, nearest hit alone, no body to ignore,
    // static colliders only. The last one also makes the system skip its transform sync.
    auto hits = ps->raycast(origin, direction, maxDistance, false, false, nullptr, true);
    if (hits.empty()) return false;
    hit = hits.front();
    return true;
}

std::vector<RaycastHit> Physics::raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                            bool hitTriggers) {
    auto* ps = PhysicsSystem::get();
    return ps ? ps->raycast(origin, direction, maxDistance, hitTriggers, true) : std::vector<RaycastHit>{};
}

}  // namespace engine
