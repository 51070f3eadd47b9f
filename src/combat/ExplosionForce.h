// A one-shot explosion: on its first frame pushes every rigid body with a
// collider within `radius` away from its position, then removes itself 5 s later.
#pragma once

#include "platform/Engine.h"

class ExplosionForce : public engine::Behaviour {
    VT_COMPONENT(ExplosionForce)
public:
    float radius = 5;
    float power = 10;
    void start() override;
};
