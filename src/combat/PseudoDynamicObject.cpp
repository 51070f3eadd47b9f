/*
 * Switches a prop between static and dynamic. A hard enough collision, or a direct call to
 * ReplaceOnDynamic, adds a Rigidbody and starts a coroutine that caps its speed; deactivating the
 * object removes that body and restores the pose saved in awake. alreadyDynamic guards the switch,
 * while ownRigidbody marks a body this component added itself, so only that one is pushed, capped
 * or destroyed here.
 */
#include "combat/PseudoDynamicObject.h"

#include <cstdio>

#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/anim/Animation.h"
#include "platform/physics/Collision.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"

using namespace engine;

VT_REGISTER(PseudoDynamicObject, 0) {
    c.field("BodyMass", &PseudoDynamicObject::BodyMass);
    c.field("StayImpulse", &PseudoDynamicObject::StayImpulse);
    c.field("MaxVelocity", &PseudoDynamicObject::MaxVelocity);
    c.field("isAnimated", &PseudoDynamicObject::isAnimated);
    c.field("IsDebug", &PseudoDynamicObject::IsDebug);
}

void PseudoDynamicObject::awake() {
    initialPosition = transform().position();
    initialRotation = transform().rotation();
    // A moving body needs a convex shape.
    if (auto* mesh = getComponent<MeshCollider>(); mesh && !mesh->convex) mesh->setConvex(true);
}

void PseudoDynamicObject::setAnimationOn(bool on) {
    if (!isAnimated) return;
    if (auto* a = getComponent<Animation>()) a->setEnabled(on);
}

void PseudoDynamicObject::onCollisionEnter(const Collision& collision) {
    if (alreadyDynamic) return;
    Rigidbody* other = collision.rigidbody.get();
    if (!other) return;  // only moving bodies free it, never scenery
    const float impulse = collision.impulse.length();
    if (IsDebug) {
        char line[64];
        std::snprintf(line, sizeof line, "PDO collision impule = %g", impulse);
        Log::debug(line);
    }
    if (impulse < StayImpulse) return;
    setAnimationOn(false);
    // The striking body carries on instead of being stopped by the prop.
    other->setVelocity(collision.relativeVelocity);
    ReplaceOnDynamic({}, {});
}

// A later call while the prop is dynamic skips the switch but still applies its force and torque
// to the added body.
void PseudoDynamicObject::ReplaceOnDynamic(Vec3 force, Vec3 direction) {
    setAnimationOn(false);
    if (!alreadyDynamic) {
        alreadyDynamic = true;
        // ownRigidbody stays empty on this path, so neither the speed cap nor the reset in
        // onDisable touches the existing body.
        if (getComponent<Rigidbody>()) return;  // a body of its own already: cannot add one, stays put
        Rigidbody* rb = gameObject().addComponent<Rigidbody>();
        ownRigidbody = rb;
        rb->setMass(static_cast<float>(BodyMass));
        startCoroutine(ClampRigidbodySpeed(RigidbodyClampSpeedPeriod));
    }
    if (Rigidbody* rb = ownRigidbody.get()) {
        rb->addForce(force, ForceMode::Impulse);
        rb->addTorque(direction, ForceMode::Impulse);
    }
}

Task PseudoDynamicObject::ClampRigidbodySpeed(float time) {
    while (time > 0) {
        co_await WaitForEndOfFrame{};
        time -= Time::deltaTime();
        Rigidbody* rb = ownRigidbody.get();
        if (!alreadyDynamic || !rb) continue;
        Vec3 v = rb->velocity();
        // Scales the speed down and keeps the direction: with a cap of 75, a speed of 100 becomes
        // 75.
        if (v.length() > MaxVelocity) rb->setVelocity(v.normalized() * MaxVelocity);
    }
}

void PseudoDynamicObject::onDisable() {
    // Only when the object itself leaves the scene; disabling the component alone resets nothing.
    if (gameObject().activeInHierarchy()) return;
    Rigidbody* rb = ownRigidbody.get();
    if (!rb) return;
    // Removed immediately, so the pose below is set on an object that no longer has this body.
    Engine::current().destroyImmediate(rb);
    ownRigidbody = nullptr;
    alreadyDynamic = false;
    transform().setPosition(initialPosition);
    transform().setRotation(initialRotation);
    setAnimationOn(true);
    // Ends a speed cap still counting down, so it does not run on into the next time the prop is
    // freed.
    stopAllCoroutines();
}
