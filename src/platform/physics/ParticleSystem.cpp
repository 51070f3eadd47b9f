/*
 * Emits particles and moves them in fixed physics steps. Enabling registers the system with
 * PhysicsSystem, whose step calls simulate(); that advances the emission clock, emits what is due,
 * then ages, moves and collides the particles. Positions are in world or local space depending on
 * worldSpace, so local ones are transformed for collision tests and for worldPositions().
 */
#include "platform/physics/ParticleSystem.h"

#include <cmath>

#include "platform/Random.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSystem.h"

namespace engine {

namespace {
// Where particles fly is drawn from a stream of its own: smoke over a wreck
// must not shift the draws of everything else (where the next enemy comes
// from), and a seed still reproduces a run.
Random::Stream& particleRandom() {
    static Random::Stream stream{0x5a7c1e5};
    return stream;
}
}  // namespace

VT_REGISTER(ParticleSystem, 0) {
    c.field("playOnAwake", &ParticleSystem::playOnAwake);
    c.field("looping", &ParticleSystem::looping);
    c.field("duration", &ParticleSystem::duration);
    c.field("emissionRate", &ParticleSystem::emissionRate);
    c.field("burstTimes", &ParticleSystem::burstTimes);
    c.field("burstCounts", &ParticleSystem::burstCounts);
    c.field("startSpeed", &ParticleSystem::startSpeed);
    c.field("startLifetime", &ParticleSystem::startLifetime);
    c.field("gravityModifier", &ParticleSystem::gravityModifier);
    c.field("spreadAngle", &ParticleSystem::spreadAngle);
    c.field("worldSpace", &ParticleSystem::worldSpace);
    c.field("maxParticles", &ParticleSystem::maxParticles);
    c.field("collisions", &ParticleSystem::collisions);
    c.field("killOnCollision", &ParticleSystem::killOnCollision);
    c.method("Play", &ParticleSystem::play);
    c.method("Stop", &ParticleSystem::stop);
    c.method("Clear", &ParticleSystem::clear);
    c.method("Emit", &ParticleSystem::emit);
}

void ParticleSystem::awake() {
    if (playOnAwake) play();
}

void ParticleSystem::onEnable() {
    if (auto* ps = PhysicsSystem::get()) ps->addParticles(this);
}

void ParticleSystem::onDisable() {
    if (auto* ps = PhysicsSystem::get()) ps->removeParticles(this);
}

void ParticleSystem::play() {
    // Playing again while already playing changes nothing; after a stop the cycle restarts from
    // zero.
    if (playing_) return;
    playing_ = true;
    cycleTime_ = 0;
    emitCarry_ = 0;
    nextBurst_ = 0;
}

void ParticleSystem::stop() { playing_ = false; }
void ParticleSystem::clear() { particles_.clear(); }

void ParticleSystem::emit(int count) {
    const Transform& t = transform();
    // Emission stops silently at maxParticles, and the excess is not made up later.
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
        // A direction inside the cone around forward.
        Vec3 dir = Vec3::forward();
        if (spreadAngle > 0) {
            // The tilt is drawn evenly between 0 and spreadAngle, and phi turns it around the
            // forward axis; a tilt of 0 gives (0, 0, 1).
            float a = particleRandom().range(0.0f, spreadAngle) * kDeg2Rad;
            float phi = particleRandom().range(0.0f, 2 * kPi);
            dir = {std::sin(a) * std::cos(phi), std::sin(a) * std::sin(phi), std::cos(a)};
        }
        Particle p;
        p.lifetime = startLifetime;
        if (worldSpace) {
            p.position = t.position();
            p.velocity = t.rotation() * dir * startSpeed;
        } else {
            p.velocity = dir * startSpeed;
        }
        particles_.push_back(p);
    }
}

std::vector<Vec3> ParticleSystem::worldPositions() const {
    std::vector<Vec3> out;
    out.reserve(particles_.size());
    for (const Particle& p : particles_) out.push_back(worldSpace ? p.position : transform().transformPoint(p.position));
    return out;
}

void ParticleSystem::simulate(float dt, std::vector<Ref<GameObject>>& hits) {
    if (playing_) {
        float from = cycleTime_;
        cycleTime_ += dt;
        // The fraction of a particle is carried over: at 10 per second and steps of 0.02 s each
        // step adds 0.2, so about one particle leaves every fifth step.
        emitCarry_ += emissionRate * dt;
        int n = static_cast<int>(emitCarry_);
        emitCarry_ -= n;
        // Fires the bursts timed within this step, from `from` up to but not including the new
        // cycle time. The walk stops at the first later burst, so burstTimes must be in ascending
        // order; a time without a matching count emits nothing.
        for (; nextBurst_ < burstTimes.size() && burstTimes[nextBurst_] < cycleTime_; ++nextBurst_)
            if (burstTimes[nextBurst_] >= from && nextBurst_ < burstCounts.size()) n += burstCounts[nextBurst_];
        if (n > 0) emit(n);
        if (cycleTime_ >= duration) {
            if (looping) {
                // Keeps the overshoot, so a cycle does not drift by a fraction of a step.
                cycleTime_ -= duration;
                nextBurst_ = 0;
            } else {
                playing_ = false;
            }
        }
    }
    if (particles_.empty()) return;
    auto* ps = collisions ? PhysicsSystem::get() : nullptr;
    const Vec3 g = Physics::gravity() * gravityModifier;
    // Local particles move in the object's axes, so gravity is turned into them.
    Vec3 localG = worldSpace ? g : transform().inverseTransformDirection(g);
    // Survivors are packed toward the front in order; `keep` never passes `i`, so no unread
    // particle is overwritten.
    size_t keep = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle p = particles_[i];
        p.age += dt;
        if (p.age >= p.lifetime) continue;
        bool alive = true;
        if (!p.stopped) {
            Vec3 v = p.velocity + (worldSpace ? g : localG) * dt;
            Vec3 next = p.position + v * dt;
            if (ps) {
                Vec3 a = worldSpace ? p.position : transform().transformPoint(p.position);
                Vec3 b = worldSpace ? next : transform().transformPoint(next);
                RaycastHit hit;
                if (ps->particleSegment(a, b, &gameObject(), hit)) {
                    hits.push_back(&hit.collider->gameObject());
                    if (killOnCollision) alive = false;
                    // A particle that outlives its hit rests at the hit point and is no longer
                    // moved or tested, so it reports one hit.
                    p.stopped = true;
                    v = {};
                    next = worldSpace ? hit.point : transform().inverseTransformPoint(hit.point);
                }
            }
            p.velocity = v;
            p.position = next;
        }
        if (alive) particles_[keep++] = p;
    }
    particles_.resize(keep);
}

}  // namespace engine
