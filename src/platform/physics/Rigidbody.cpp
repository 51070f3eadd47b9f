/*
 * The component's side of a body whose simulated state lives in PhysicsSystem: velocity, pose and
 * sleep calls are forwarded there, while forces and torques are only summed in members here. Each
 * forwarded call looks the system up afresh; with none running, setters do nothing and getters
 * return zero, the transform's pose or false. onEnable hands the system a raw pointer, which
 * onDisable or the destructor takes back.
 */
#include "platform/physics/Rigidbody.h"

#include "platform/physics/PhysicsSystem.h"

namespace engine {

VT_REGISTER(Rigidbody, 0) {
    c.field("mass", &Rigidbody::mass);
    c.field("drag", &Rigidbody::drag);
    c.field("angularDrag", &Rigidbody::angularDrag);
    c.field("useGravity", &Rigidbody::useGravity);
    c.field("isKinematic", &Rigidbody::isKinematic);
    c.field("freezeRotation", &Rigidbody::freezeRotation);
}

Rigidbody::~Rigidbody() {
    if (native_)
        if (auto* ps = PhysicsSystem::get()) ps->removeBody(this);
}

void Rigidbody::onEnable() {
    if (auto* ps = PhysicsSystem::get()) ps->addBody(this);
}

void Rigidbody::onDisable() {
    if (auto* ps = PhysicsSystem::get()) ps->removeBody(this);
}

Vec3 Rigidbody::velocity() const {
    auto* ps = PhysicsSystem::get();
    return ps ? ps->bodyVelocity(this) : Vec3{};
}

void Rigidbody::setVelocity(const Vec3& v) {
    if (auto* ps = PhysicsSystem::get()) ps->setBodyVelocity(this, v);
}

Vec3 Rigidbody::angularVelocity() const {
    auto* ps = PhysicsSystem::get();
    return ps ? ps->bodyAngularVelocity(this) : Vec3{};
}

void Rigidbody::setAngularVelocity(const Vec3& w) {
    if (auto* ps = PhysicsSystem::get()) ps->setBodyAngularVelocity(this, w);
}

Vec3 Rigidbody::position() const {
    Vec3 p = transform().position();
    Quat q;
    // Without a physics system p stays the transform's position. The result of bodyPose is
    // ignored, so the same fallback relies on it leaving p alone when it has no pose; q is
    // scratch.
    if (auto* ps = PhysicsSystem::get()) ps->bodyPose(this, p, q);
    return p;
}

Quat Rigidbody::rotation() const {
    Vec3 p;
    Quat q = transform().rotation();
    if (auto* ps = PhysicsSystem::get()) ps->bodyPose(this, p, q);
    return q;
}

void Rigidbody::addForce(const Vec3& f, ForceMode mode) {
    // Modes keep separate sums because their units differ and mass is not applied here. Calls
    // between steps add up: two Force calls of 10 leave 20.
    hasPending_ = true;
    switch (mode) {
    case ForceMode::Force: pendingForce_ += f; break;
    case ForceMode::Acceleration: pendingAccel_ += f; break;
    case ForceMode::Impulse: pendingImpulse_ += f; break;
    case ForceMode::VelocityChange: pendingVelChange_ += f; break;
    }
}

void Rigidbody::addTorque(const Vec3& t, ForceMode mode) {
    hasPending_ = true;
    switch (mode) {
    case ForceMode::Force: pendingTorque_ += t; break;
    case ForceMode::Acceleration: pendingAngularAccel_ += t; break;
    case ForceMode::Impulse: pendingAngularImpulse_ += t; break;
    case ForceMode::VelocityChange: pendingAngularVelChange_ += t; break;
    }
}

void Rigidbody::addExplosionForce(float force, const Vec3& at, float radius, float upwardsModifier, ForceMode mode) {
    Vec3 p = position();
    float dist = Vec3::distance(p, at);
    if (radius > 0 && dist > radius) return;
    // Force 100 with radius 10 on a body 4 away scales by 0.6 to 60. Distance is taken from the
    // true centre, not the lowered one used for direction.
    float scale = radius > 0 ? 1.0f - dist / radius : 1.0f;
    Vec3 dir = (p - (at - Vec3::up() * upwardsModifier)).normalized();
    // A zero direction, as when the body sits on the lowered centre, would cancel the push, so it
    // goes straight up instead.
    if (dir.sqrLength() == 0) dir = Vec3::up();
    addForce(dir * (force * scale), mode);
}

bool Rigidbody::isSleeping() const {
    auto* ps = PhysicsSystem::get();
    return ps && ps->bodySleeping(this);
}

void Rigidbody::sleep() {
    if (auto* ps = PhysicsSystem::get()) ps->setBodySleeping(this, true);
}

void Rigidbody::wakeUp() {
    if (auto* ps = PhysicsSystem::get()) ps->setBodySleeping(this, false);
}

}  // namespace engine
