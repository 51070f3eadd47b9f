// The physics engine part: a Bullet world behind the collider, body,
// character and particle components. Gravity (0, -9.81, 0), one step of
// Time::kFixedStep per engine fixed step, deterministic (no wall clock, no
// unseeded randomness).
//
// Each step: components' changes and moved transforms reach the world;
// the world steps; dynamic bodies write their poses back; then contacts are
// compared with the previous step's and the begin/end callbacks run. Pairs
// whose sides are all asleep or static cannot change and are not walked.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "platform/Engine.h"
#include "platform/physics/Physics.h"

class btDiscreteDynamicsWorld;
class btRigidBody;

namespace engine {

class Collider;
class Rigidbody;
class CharacterController;
class ParticleSystem;
struct TriangleMesh;

class PhysicsSystem : public System {
public:
    PhysicsSystem();
    ~PhysicsSystem() override;

    // The running engine's physics, or nullptr.
    static PhysicsSystem* get();

    void onFixedStep(double dt) override;
    void onSceneUnload() override;

    // Contact tracking and its callbacks (on by default). While off, pairs
    // are neither begun nor ended (for measuring the reporting's cost).
    void setContactEvents(bool on) { contactEvents_ = on; }
    uint64_t stepCount() const { return steps_; }
    size_t contactPairCount() const;
    // Pairs of overlapping bounds the world keeps (benchmarks' counters).
    size_t boundsPairCount() const;
    // Objects in the world: bodies, own collider objects, scenery.
    size_t worldObjectCount() const;

    // ---- component side ------------------------------------------------
    void addCollider(Collider* c);
    void removeCollider(Collider* c);
    void colliderChanged(Collider* c);
    void addBody(Rigidbody* rb);
    void removeBody(Rigidbody* rb);
    Rigidbody* attachedBody(const Collider* c) const;
    void colliderBounds(const Collider* c, Vec3& min, Vec3& max) const;
    Vec3 closestPoint(const Collider* c, const Vec3& p) const;

    // Body state (only for bodies in the world).
    Vec3 bodyVelocity(const Rigidbody* rb) const;
    void setBodyVelocity(Rigidbody* rb, const Vec3& v);
    Vec3 bodyAngularVelocity(const Rigidbody* rb) const;
    void setBodyAngularVelocity(Rigidbody* rb, const Vec3& w);
    bool bodyPose(const Rigidbody* rb, Vec3& p, Quat& q) const;
    bool bodySleeping(const Rigidbody* rb) const;
    void setBodySleeping(Rigidbody* rb, bool sleeping);

    // Character controller: sweeps the capsule and moves it.
    int moveCharacter(CharacterController* cc, const Vec3& displacement, bool& grounded);

    // Particles are stepped with the world.
    void addParticles(ParticleSystem* p);
    void removeParticles(ParticleSystem* p);
    // The particle systems stepped with the world (the renderer draws them from here).
    const std::vector<ParticleSystem*>& particleSystems() const;
    // Segment test for particles: the first solid collider (not on `ignore`'s object) between a and b.
    bool particleSegment(const Vec3& a, const Vec3& b, const GameObject* ignore, RaycastHit& hit);

    // Queries (Physics:: forwards here).
    void syncTransforms();
    std::vector<Collider*> overlapSphere(const Vec3& center, float radius);
    // `ignore`: a body whose colliders the ray passes through untested.
    // `staticOnly`: only colliders without a body are tested, and the world is
    // not brought up to date first (they do not move), so the query leaves the
    // simulation exactly as it would have been without it.
    std::vector<RaycastHit> raycast(const Vec3& origin, const Vec3& dir, float maxDist, bool hitTriggers, bool all,
                                    const Rigidbody* ignore = nullptr, bool staticOnly = false);

    // Engine parts built directly on Bullet (the vehicle kit): the world, and
    // a body's Bullet object while the body is in the world (nullptr
    // otherwise). That object is replaced when the body's shape or kind
    // changes, so look it up again at every step rather than keeping it.
    btDiscreteDynamicsWorld& nativeWorld();
    btRigidBody* nativeBody(const Rigidbody* rb) const;

    // Every enabled static solid collider (no body, no character, not a
    // trigger) as world-space triangles (navigation mesh input).
    void staticGeometry(const std::function<void(const Collider&, const TriangleMesh&)>& fn);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    bool contactEvents_ = true;
    uint64_t steps_ = 0;
};

}  // namespace engine
