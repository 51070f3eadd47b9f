/*
 * Ties a collider component to its record in the physics system: enabling adds it, disabling
 * removes it, and the setters pass changes on through refresh(). The record is held in native_,
 * which is null while the collider is not registered. Without a physics system, the queries fall
 * back to the transform's position or the given point.
 */
#include "platform/physics/Collider.h"

#include "platform/physics/PhysicsSystem.h"

namespace engine {

VT_REGISTER(Collider, 0) {
    c.field("isTrigger", &Collider::isTrigger);
    c.field("center", &Collider::center);
}

Collider::~Collider() {
    if (native_)
        if (auto* ps = PhysicsSystem::get()) ps->removeCollider(this);
}

void Collider::onEnable() {
    if (auto* ps = PhysicsSystem::get()) ps->addCollider(this);
}

void Collider::onDisable() {
    if (auto* ps = PhysicsSystem::get()) ps->removeCollider(this);
}

void Collider::setTrigger(bool on) {
    if (isTrigger == on) return;
    isTrigger = on;
    refresh();
}

void Collider::setCenter(const Vec3& c) {
    center = c;
    refresh();
}

void Collider::refresh() {
    // An unregistered collider needs no update, because its fields are read when it is added.
    if (!native_) return;
    if (auto* ps = PhysicsSystem::get()) ps->colliderChanged(this);
}

Rigidbody* Collider::attachedRigidbody() const {
    auto* ps = PhysicsSystem::get();
    return ps ? ps->attachedBody(this) : nullptr;
}

void Collider::bounds(Vec3& min, Vec3& max) const {
    min = max = transform().position();
    if (auto* ps = PhysicsSystem::get()) ps->colliderBounds(this, min, max);
}

Vec3 Collider::closestPoint(const Vec3& p) const {
    auto* ps = PhysicsSystem::get();
    return ps ? ps->closestPoint(this, p) : p;
}

}  // namespace engine
