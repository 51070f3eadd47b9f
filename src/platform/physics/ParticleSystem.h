// A particle emitter simulated with the physics steps. Particles leave the
// object along its forward axis (spread over a cone of `spreadAngle`
// degrees) at `startSpeed`, live `startLifetime` seconds and fall under
// gravity × `gravityModifier`. In local space (`worldSpace` false) they move
// with the object.
//
// With `collisions` on, a particle whose path crosses a solid collider (not
// one of the system's own object) stops there (or dies, `killOnCollision`)
// and onParticleCollision(hit object) is called on the behaviours of the
// system's object, once per particle hit.
#pragma once

#include <vector>

#include "platform/Engine.h"

namespace engine {

class ParticleSystem : public Behaviour {
    VT_COMPONENT(ParticleSystem)
public:
    bool playOnAwake = true;
    bool looping = true;
    float duration = 5.0f;          // seconds of one emission cycle
    float emissionRate = 10.0f;     // particles per second while playing
    std::vector<float> burstTimes;  // seconds into each cycle...
    std::vector<int> burstCounts;   // ...and how many particles then
    float startSpeed = 5.0f;
    float startLifetime = 5.0f;
    float gravityModifier = 0.0f;
    float spreadAngle = 0.0f;
    bool worldSpace = true;
    int maxParticles = 1000;
    bool collisions = false;
    bool killOnCollision = true;

    struct Particle {
        Vec3 position;  // in the simulation space (world, or the object's local space)
        Vec3 velocity;
        float age = 0;
        float lifetime = 0;
        bool stopped = false;
    };

    void play();
    void stop();         // stops emitting; live particles run out
    void clear();        // removes every particle
    void emit(int count);
    bool isPlaying() const { return playing_; }
    bool isAlive() const { return playing_ || !particles_.empty(); }
    int particleCount() const { return static_cast<int>(particles_.size()); }
    const std::vector<Particle>& particles() const { return particles_; }
    // World positions of the live particles (for the renderer).
    std::vector<Vec3> worldPositions() const;

    void awake() override;
    void onEnable() override;
    void onDisable() override;

    // Physics system side: one step; `hits` gets the objects struck.
    void simulate(float dt, std::vector<Ref<GameObject>>& hits);

private:
    std::vector<Particle> particles_;
    bool playing_ = false;
    float cycleTime_ = 0;
    float emitCarry_ = 0;
    size_t nextBurst_ = 0;
};

}  // namespace engine
