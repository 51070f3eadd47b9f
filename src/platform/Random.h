// The one seedable random generator of the engine and the game. Every random
// draw goes through it, so a seed reproduces a run.
#pragma once

#include <cstdint>

#include "platform/Math.h"

namespace engine {

class Random {
public:
    static void seed(uint64_t s);
    static uint64_t currentSeed();
    // Integer in [a, b): the top is excluded. Returns a when b <= a.
    static int range(int a, int b);
    // Float in [a, b]: both ends included.
    static float range(float a, float b);
    static float value();  // [0, 1]
    static Vec2 insideUnitCircle();
    static Vec3 insideUnitSphere();
    static uint64_t next();  // raw 64 bits
};

}  // namespace engine
