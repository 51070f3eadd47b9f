// Keeps its object (a camera) at `distance` behind and `height` above a
// target, turning toward the target's heading with damped yaw and height, and
// looking at the target. It places the camera after every per-frame update,
// so whatever moved the target or jolted the camera this frame is taken in.
// With `pullIn`, a wall or building (a collider without a body) between the
// target and that place brings the camera forward to just before it, so the
// view never starts inside a wall; the damping goes on from the unobstructed
// place, so the camera springs back as soon as the way is clear.
#pragma once

#include "platform/Engine.h"

namespace engine {

class SmoothFollow : public Behaviour {
    VT_COMPONENT(SmoothFollow)
public:
    Ref<Transform> target;
    float distance = 10;
    float height = 5;
    float rotationDamping = 3;  // per second; higher follows the heading more tightly
    float heightDamping = 2;
    bool pullIn = true;
    float clearance = 0.3f;  // metres kept between the pulled-in camera and the wall

    void lateUpdate() override;

private:
    // The place the camera would have without walls, which the damping follows.
    Vec3 clearOfWalls(const Vec3& targetPos, const Vec3& wanted) const;
    bool placed_ = false;
    Vec3 free_, shown_;
};

}  // namespace engine
