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

    // A generator of its own for a part whose draws must not shift everyone
    // else's (how many cars turn left must not change where the next wave
    // comes from). Every seed() seeds it afresh from the seed and its salt,
    // so a seed still reproduces a run.
    class Stream {
    public:
        explicit Stream(uint64_t salt) : salt_(salt) {}
        int range(int a, int b);      // [a, b), as Random::range
        float range(float a, float b);  // [a, b]
        float value();                // [0, 1]
        uint64_t next();

    private:
        uint64_t salt_;
        uint64_t state_[4] = {};
        uint64_t seeding_ = 0;  // the seed() call it was seeded after (0: never)
    };
};

}  // namespace engine
