// Keeps its object (a camera) at `distance` behind and `height` above a
// target, turning toward the target's heading with damped yaw and height, and
// looking at the target. It places the camera after every per-frame update,
// so whatever moved the target or jolted the camera this frame is taken in.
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

    void lateUpdate() override;
};

}  // namespace engine
