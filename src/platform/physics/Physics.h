// Queries of the physics world.
#pragma once

#include <vector>

#include "platform/Engine.h"

namespace engine {

class Collider;
class Rigidbody;

struct RaycastHit {
    Vec3 point;
    Vec3 normal;
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the collider's body, if any
    Transform* transform = nullptr;  // the collider's transform
};

class Physics {
public:
    static Vec3 gravity() { return {0, -9.81f, 0}; }
    // Every enabled collider whose shape reaches into the sphere (triggers
    // included), each once, in a stable order.
    static std::vector<Collider*> overlapSphere(const Vec3& center, float radius);
    // The nearest hit along the ray within maxDistance. `hitTriggers` decides
    // whether trigger colliders stop the ray.
    static bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
                        bool hitTriggers = true);
    static bool raycast(const Vec3& origin, const Vec3& direction, float maxDistance = 1e6f) {
        RaycastHit h;
        return raycast(origin, direction, maxDistance, h);
    }
    // The nearest hit of anything but `ignore`'s colliders, which the ray
    // passes through untested (a body probing around itself).
    static bool raycastPast(const Rigidbody* ignore, const Vec3& origin, const Vec3& direction, float maxDistance,
                            RaycastHit& hit, bool hitTriggers = true);
    // The nearest hit of a collider without a body (a wall, a building, the
    // ground), triggers apart. What has no body does not move, so the world is
    // not brought up to date first and the query changes nothing of the
    // simulation: for the view (the camera keeping clear of walls) rather than
    // for play.
    static bool raycastStatic(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit);
    // Every hit along the ray, nearest first.
    static std::vector<RaycastHit> raycastAll(const Vec3& origin, const Vec3& direction, float maxDistance,
                                              bool hitTriggers = true);
    // Hands every transform moved since the last step or query to the world
    // now. A query does this itself; bringing the world up to date at a fixed
    // point of the frame as well keeps the simulation the same whether or not
    // something queried it then (a query's update reorders the broadphase).
    static void syncTransforms();
};

}  // namespace engine
