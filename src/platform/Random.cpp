/*
 * Turns seeded 64-bit words into integers, floats and points, from one process-wide generator or
 * from streams with their own state. Seeding resets the shared state and raises a counter; a
 * stream compares that counter on its next draw and reseeds itself when it has changed. Results
 * depend on the order of draws, so an added draw shifts the later ones of the same generator.
 */
#include "platform/Random.h"

namespace engine {
namespace {
// xoshiro256** seeded through splitmix64: small, fast and identical on every platform.
void seedState(uint64_t (&s)[4], uint64_t v) {
    uint64_t z = v;
    for (auto& w : s) {
        z += 0x9E3779B97F4A7C15ull;
        uint64_t x = z;
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        w = x ^ (x >> 31);
    }
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
uint64_t nextOf(uint64_t (&s)[4]) {
    uint64_t r = rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0]; s[3] ^= s[1]; s[1] ^= s[2]; s[0] ^= s[3];
    s[2] ^= t; s[3] = rotl(s[3], 45);
    return r;
}
struct Gen {
    uint64_t s[4];
    uint64_t seedValue = 0;
    uint64_t seedings = 1;  // seed() calls so far, the first one at start
    void seed(uint64_t v) {
        seedValue = v;
        seedState(s, v);
    }
    uint64_t next() { return nextOf(s); }
};
Gen& gen() {
    // Built on first use with a fixed seed, so a run that never calls seed() is repeatable too.
    static Gen g = [] { Gen x; x.seed(0x5EED); return x; }();
    return g;
}
int rangeOf(uint64_t bits, int a, int b) {
    if (b <= a) return a;
    // Widened to 64 bits because b - a can overflow an int. With a = -2 and b = 3 the span is 5,
    // and a remainder of 4 gives 2.
    uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(b) - a);
    return static_cast<int>(a + static_cast<int64_t>(bits % span));
}
float valueOf(uint64_t bits) {
    // 24 random bits over [0, 2^24] inclusive of both ends.
    return static_cast<float>(bits % ((1u << 24) + 1)) / static_cast<float>(1u << 24);
}
}  // namespace

void Random::seed(uint64_t s) {
    gen().seed(s);
    ++gen().seedings;
}
uint64_t Random::currentSeed() { return gen().seedValue; }
uint64_t Random::next() { return gen().next(); }

// An empty range returns before next(), so it uses up no draw.
int Random::range(int a, int b) { return b <= a ? a : rangeOf(next(), a, b); }
float Random::value() { return valueOf(next()); }
float Random::range(float a, float b) { return a + (b - a) * value(); }

uint64_t Random::Stream::next() {
    // The counter starts at 1 and seeding_ at 0, so the first draw always seeds.
    if (seeding_ != gen().seedings) {
        seeding_ = gen().seedings;
        // The salt mixed into the seed, so two streams of one seed differ.
        uint64_t z = salt_ * 0x9E3779B97F4A7C15ull;
        z = (z ^ (z >> 29)) * 0xBF58476D1CE4E5B9ull;
        seedState(state_, gen().seedValue ^ z ^ (z >> 32));
    }
    return nextOf(state_);
}
int Random::Stream::range(int a, int b) { return b <= a ? a : rangeOf(next(), a, b); }
float Random::Stream::value() { return valueOf(next()); }
float Random::Stream::range(float a, float b) { return a + (b - a) * value(); }

Vec2 Random::insideUnitCircle() {
    // Rejection keeps the points uniform, but the number of draws used varies.
    for (;;) {
        float x = range(-1.0f, 1.0f), y = range(-1.0f, 1.0f);
        if (x * x + y * y <= 1.0f) return {x, y};
    }
}

Vec3 Random::insideUnitSphere() {
    for (;;) {
        Vec3 v{range(-1.0f, 1.0f), range(-1.0f, 1.0f), range(-1.0f, 1.0f)};
        if (v.sqrLength() <= 1.0f) return v;
    }
}

}  // namespace engine
