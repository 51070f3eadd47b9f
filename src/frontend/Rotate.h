// Spins its object about the vertical axis at 100 degrees per second.
#pragma once

#include "platform/Engine.h"

class Rotate : public engine::Behaviour {
    VT_COMPONENT(Rotate)
public:
    static constexpr float kDegreesPerSecond = 100;
    engine::Vec3 angle{};

    void start() override;
    void update() override;
};
