/*
 * Turns a movement vector into a rotation of the object and a velocity for its rigid body. awake()
 * finds or adds the collider and the body and records the standing capsule, which Move() halves
 * and restores. Move() starts with checkGround(), because the slope, crouch and jump steps after
 * it read that result. It sets the velocity last, then hands the amounts to the Animator.
 */
#include "platform/physics/ThirdPersonCharacter.h"

#include <cmath>

#include "platform/Time.h"
#include "platform/anim/Animator.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"

namespace engine {

VT_REGISTER(ThirdPersonCharacter, 0) {
    c.field("walkSpeed", &ThirdPersonCharacter::walkSpeed);
    c.field("movingTurnSpeed", &ThirdPersonCharacter::movingTurnSpeed);
    c.field("stationaryTurnSpeed", &ThirdPersonCharacter::stationaryTurnSpeed);
    c.field("jumpPower", &ThirdPersonCharacter::jumpPower);
    c.field("gravityMultiplier", &ThirdPersonCharacter::gravityMultiplier);
    c.field("groundCheckDistance", &ThirdPersonCharacter::groundCheckDistance);
    c.field("crouchSpeedFactor", &ThirdPersonCharacter::crouchSpeedFactor);
}

void ThirdPersonCharacter::awake() {
    CapsuleCollider* cap = getComponent<CapsuleCollider>();
    if (!cap) {
        cap = gameObject().addComponent<CapsuleCollider>();
        cap->height = 1.8f;
        cap->radius = 0.3f;
        cap->setCenter({0, 0.9f, 0});
    }
    capsule_ = cap;
    // Read after a default capsule has been set up, so crouching works from the real size: 1.8
    // becomes 0.9 and later 1.8 again.
    standHeight_ = cap->height;
    standCenter_ = cap->center;
    Rigidbody* rb = getComponent<Rigidbody>();
    if (!rb) rb = gameObject().addComponent<Rigidbody>();
    rb->freezeRotation = true;  // the motor turns the object, contacts do not
    body_ = rb;
}

void ThirdPersonCharacter::checkGround() {
    // A ray from a little above the feet; the object's own colliders are skipped.
    Vec3 origin = transform().position() + Vec3::up() * 0.1f;
    RaycastHit h;
    // The start is raised by 0.1, so the length adds it back: by default 0.4, reaching 0.3 below
    // the object's position.
    grounded_ = Physics::raycastPast(body_.get(), origin, Vec3::down(), 0.1f + groundCheckDistance, h, false);
    groundNormal_ = grounded_ ? h.normal : Vec3::up();
}

void ThirdPersonCharacter::Move(Vec3 move, bool crouch, bool jump) {
    Rigidbody* rb = body_.get();
    if (!rb) return;
    // Shorter vectors keep their length, so an input of 0.5 walks at half speed.
    if (move.sqrLength() > 1.0f) move = move.normalized();
    checkGround();
    Vec3 local = transform().inverseTransformDirection(move);
    local = Vec3::projectOnPlane(local, transform().inverseTransformDirection(groundNormal_));
    // Signed angle in radians: 0 ahead, about 1.57 for a target to the right, 0 for a zero vector.
    turn_ = std::atan2(local.x, local.z);
    forward_ = local.z;
    float dt = Time::deltaTime();

    // Turn toward the vector, faster when walking.
    float turnSpeed = lerp(stationaryTurnSpeed, movingTurnSpeed, forward_);
    transform().rotate(Vec3{0, turn_ * turnSpeed * dt, 0});

    // Crouch: a shorter capsule; stand up only with room overhead.
    if (CapsuleCollider* cap = capsule_.get()) {
        if (crouch && grounded_ && !crouching_) {
            crouching_ = true;
            cap->height = standHeight_ * 0.5f;
            cap->setCenter(standCenter_ * 0.5f);
        } else if (!crouch && crouching_) {
            // The ray covers only the height regained by standing, such as 0.9 to 1.8. While it is
            // blocked the crouch stays, and the next call without the flag tries again.
            Vec3 head = transform().position() + Vec3::up() * (standHeight_ * 0.5f);
            RaycastHit above;
            bool blocked = Physics::raycastPast(rb, head, Vec3::up(), standHeight_ * 0.5f, above, false);
            if (!blocked) {
                crouching_ = false;
                cap->height = standHeight_;
                cap->setCenter(standCenter_);
            }
        }
    }

    Vec3 v = rb->velocity();
    float speed = walkSpeed * forward_ * (crouching_ ? crouchSpeedFactor : 1.0f);
    // forward_ is negative for a target behind; clamped to 0, the object turns on the spot instead
    // of walking backwards.
    Vec3 walk = transform().forward() * std::max(0.0f, speed);
    if (grounded_) {
        v = {walk.x, std::min(v.y, 0.0f), walk.z};
        if (jump && !crouch) {
            v.y = jumpPower;
            grounded_ = false;
        }
    } else {
        v = {walk.x, v.y, walk.z};
        // A multiplier of 2 adds one more gravity, 1 adds none.
        rb->addForce(Physics::gravity() * (gravityMultiplier - 1.0f), ForceMode::Acceleration);
    }
    rb->setVelocity(v);

    if (Animator* anim = getComponent<Animator>()) {
        anim->setFloat("Forward", forward_);
        anim->setFloat("Turn", turn_);
    }
}

}  // namespace engine
