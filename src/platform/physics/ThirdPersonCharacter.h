// A third-person character motor for a walking character: a capsule collider
// and a rigid body on the same object (added if absent), and the object's
// Animator if it has one. Each physics step Move() takes a movement vector
// (shortened to length 1), a crouch flag and a jump flag: it turns the object
// toward the vector, drives the walk by the vector's component along the
// object's facing and moves the body at `walkSpeed` times that amount (the
// stand-in for the walk's root motion). The Animator, when present, gets the
// floats "Forward" and "Turn".
#pragma once

#include "platform/Engine.h"

namespace engine {

class Rigidbody;
class CapsuleCollider;

class ThirdPersonCharacter : public Behaviour {
    VT_COMPONENT(ThirdPersonCharacter)
public:
    float walkSpeed = 3.0f;             // m/s at full forward amount
    float movingTurnSpeed = 360.0f;     // degrees per second while walking
    float stationaryTurnSpeed = 180.0f; // degrees per second while standing
    float jumpPower = 6.0f;             // upward speed of a jump
    float gravityMultiplier = 2.0f;     // extra gravity while airborne
    float groundCheckDistance = 0.3f;   // below the feet
    float crouchSpeedFactor = 0.5f;

    void Move(Vec3 move, bool crouch, bool jump);

    bool isGrounded() const { return grounded_; }
    bool isCrouching() const { return crouching_; }
    float forwardAmount() const { return forward_; }
    float turnAmount() const { return turn_; }

    void awake() override;

private:
    void checkGround();
    Ref<Rigidbody> body_;
    Ref<CapsuleCollider> capsule_;
    float standHeight_ = 1.8f;
    Vec3 standCenter_;
    bool grounded_ = false;
    bool crouching_ = false;
    float forward_ = 0, turn_ = 0;
    Vec3 groundNormal_{0, 1, 0};
};

}  // namespace engine
