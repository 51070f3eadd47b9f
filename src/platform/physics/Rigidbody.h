// A rigid body: makes its object (and the colliders on it and below it that
// have no nearer body) move under physics. A dynamic body writes its pose to
// the transform after each physics step; a kinematic body follows its
// transform. Moving the transform of a dynamic body teleports it.
//
// Forces and impulses are gathered and applied at the next physics step
// with the body's mass at that time; velocities are set at once. Adding the
// component makes the object dynamic at its current pose; destroying or
// disabling it makes the object static scenery again at once.
#pragma once

#include "platform/Engine.h"

namespace engine {

enum class ForceMode {
    Force = 0,           // continuous, mass-dependent (N)
    Acceleration = 1,    // continuous, ignores mass (m/s^2)
    Impulse = 2,         // instant, mass-dependent (N s)
    VelocityChange = 3,  // instant, ignores mass (m/s)
};

class Rigidbody : public Behaviour {
    VT_COMPONENT(Rigidbody)
public:
    ~Rigidbody() override;

    float mass = 1.0f;
    float drag = 0.0f;          // linear damping per second
    float angularDrag = 0.05f;  // angular damping per second
    bool useGravity = true;
    bool isKinematic = false;
    bool freezeRotation = false;  // no turning under contacts and torques

    // Field setters (fields written directly are picked up at the next step too).
    void setMass(float m) { mass = m; }
    void setKinematic(bool on) { isKinematic = on; }

    Vec3 velocity() const;
    void setVelocity(const Vec3& v);
    Vec3 angularVelocity() const;  // radians per second, world axes
    void setAngularVelocity(const Vec3& w);
    Vec3 position() const;  // the body's pose in the physics world
    Quat rotation() const;

    void addForce(const Vec3& force, ForceMode mode = ForceMode::Force);
    void addTorque(const Vec3& torque, ForceMode mode = ForceMode::Force);
    // Pushes away from `position`: full `force` at the centre, falling off
    // linearly to zero at `radius` (no falloff when radius is 0); the push
    // points from `position` lowered by `upwardsModifier` to the body.
    void addExplosionForce(float force, const Vec3& position, float radius, float upwardsModifier = 0.0f,
                           ForceMode mode = ForceMode::Force);

    bool isSleeping() const;
    void sleep();
    void wakeUp();

    void onEnable() override;
    void onDisable() override;

    // Physics system side. What the physics step reads of every body each
    // step comes first, next to the fields above.
    void* native_ = nullptr;
    bool hasPending_ = false;
    Vec3 pendingForce_, pendingTorque_, pendingImpulse_, pendingAngularImpulse_;
    Vec3 pendingAccel_, pendingVelChange_, pendingAngularAccel_, pendingAngularVelChange_;
};

}  // namespace engine
