// Collider components. A collider with no rigid body on its object or above
// it is static scenery; one under a Rigidbody moves with that body; one under
// a CharacterController moves with the character.
//
// Fields set from scene data are read when the collider is enabled. At run
// time, change them through the setters (setTrigger, setCenter, and each
// shape's setters), or call refresh() after writing fields directly; the
// physics system also notices isTrigger and center written directly at the
// next physics step.
#pragma once

#include <string>
#include <vector>

#include "platform/Engine.h"

namespace engine {

class Rigidbody;

// A shape in the collider's local space (before the object's scale).
struct ShapeDesc {
    enum class Kind { None, Box, Sphere, Capsule, Mesh } kind = Kind::None;
    Vec3 size{1, 1, 1};    // box: full size
    float radius = 0.5f;   // sphere, capsule
    float height = 2.0f;   // capsule: full height, end caps included
    int direction = 1;     // capsule axis: 0 x, 1 y, 2 z
    std::string mesh;      // mesh: procedural shape name
    bool convex = false;   // mesh
};

class Collider : public Behaviour {
    VT_COMPONENT(Collider)
public:
    ~Collider() override;

    bool isTrigger = false;
    Vec3 center;

    void setTrigger(bool on);
    void setCenter(const Vec3& c);
    // Rebuilds the collider from its fields.
    void refresh();

    virtual ShapeDesc shapeDesc() const = 0;
    // The body this collider moves with (nullptr for static scenery and characters).
    Rigidbody* attachedRigidbody() const;
    // World-space bounds (from the physics engine); zero-size when not in the world.
    void bounds(Vec3& min, Vec3& max) const;
    // The closest point of the collider's shape to `p` (p itself when inside).
    Vec3 closestPoint(const Vec3& p) const;

    void onEnable() override;
    void onDisable() override;

    // Physics system side.
    void* native_ = nullptr;
};

}  // namespace engine
