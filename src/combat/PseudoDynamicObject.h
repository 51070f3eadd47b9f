// A prop that stands still as a cheap static collider until a moving body
// strikes it hard enough; then it becomes a rigid body and flies off while
// the striking body keeps its speed. When its object is deactivated it goes
// back, static, to where it stood.
#pragma once

#include "platform/Coroutine.h"
#include "platform/Engine.h"

namespace engine {
class Rigidbody;
}

class PseudoDynamicObject : public engine::Behaviour {
    VT_COMPONENT(PseudoDynamicObject)
public:
    // Seconds during which a freed prop's speed is capped.
    static constexpr float RigidbodyClampSpeedPeriod = 5.0f;

    int BodyMass = 100;
    float StayImpulse = 1000;  // smallest impulse that frees the prop
    float MaxVelocity = 75;    // speed cap while the period lasts
    bool isAnimated = false;   // the object's Animation plays while the prop stands
    bool IsDebug = false;      // logs the impulse of every collision

    // Frees the prop (once) and applies `force` as an impulse and
    // `direction` as an impulsive torque.
    void ReplaceOnDynamic(engine::Vec3 force, engine::Vec3 direction);

    void awake() override;
    void onCollisionEnter(const engine::Collision& collision) override;
    void onDisable() override;

private:
    engine::Task ClampRigidbodySpeed(float time);
    void setAnimationOn(bool on);

    engine::Vec3 initialPosition;
    engine::Quat initialRotation;
    engine::Ref<engine::Rigidbody> ownRigidbody;
    bool alreadyDynamic = false;
};
