// The camera of the splash and the menus: it circles the city slowly, high
// up and looking down at a point above its middle, so the screens stand on a
// live view of the game's world.
#pragma once

#include "platform/Engine.h"

class MenuCameraOrbit : public engine::Behaviour {
    VT_COMPONENT(MenuCameraOrbit)
public:
    engine::Vec3 centre{0, 0, 0};  // what it circles, on the ground
    float radius = 95;             // metres from the centre (outside the blocks)
    float height = 30;             // metres above it
    float lookHeight = 4;          // looks at this high above the centre
    float degreesPerSecond = 3;    // the turn, in real time (menus may stand the game clock still)
    float startDegrees = 35;       // where on the circle it starts

    void start() override;
    void update() override;

private:
    void place();
    float degrees_ = 0;
};
