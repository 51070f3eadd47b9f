// Particle systems: emission, lifetime, gravity, and collision reports.
#include <gmock/gmock.h>

#include "platform/physics/ParticleSystem.h"
#include "platform/physics/PhysicsTestSupport.h"

using namespace engine;
using namespace physics_test;

namespace {
class Particles : public PhysicsTest {
protected:
    ParticleSystem* emitter(Vec3 pos, Vec3 euler) {
        GameObject* g = eng().createObject("Gun");
        g->transform().setPosition(pos);
        g->transform().setEulerAngles(euler);
        probe(g);
        auto* ps = g->addComponent<ParticleSystem>();
        // Stopped at once, so particles come only from what a test asks for with play or emit.
        ps->stop();
        ps->startSpeed = 20;
        ps->startLifetime = 2;
        return ps;
    }
};
}  // namespace

TEST_F(Particles, EmitsAtTheRateAndBurstsAndDiesOfOldAge) {
    ParticleSystem* ps = emitter({0, 0, 0}, {0, 0, 0});
    ps->emissionRate = 50;
    ps->burstTimes = {0.1f};
    // The two burst lists belong together by index: 7 particles at 0.1 s.
    ps->burstCounts = {7};
    ps->duration = 10;
    ps->play();
    steps(50);  // one second
    // One second at 50 per second plus the burst; with a lifetime of 2 s none has died yet.
    EXPECT_EQ(ps->particleCount(), 50 + 7);
    ps->stop();
    // Stopping ends the emission, but living particles go on ageing. The youngest need 100 more
    // steps, and 110 leave some to spare.
    steps(110);  // all older than their 2 s
    EXPECT_EQ(ps->particleCount(), 0);
}

TEST_F(Particles, FlyForwardAndFallUnderGravity) {
    ParticleSystem* ps = emitter({0, 10, 0}, {0, 90, 0});  // facing +x
    ps->gravityModifier = 1;
    ps->emit(1);
    steps(50);
    ASSERT_EQ(ps->particleCount(), 1);
    Vec3 p = ps->worldPositions()[0];
    EXPECT_NEAR(p.x, 20.0f, 0.05f);
    // Gravity added step by step falls about 0.1 further in 50 steps than the formula says, 5.00
    // against 4.905, and the tolerance allows for that.
    EXPECT_NEAR(p.y, 10 - 0.5f * 9.81f, 0.15f);
}

TEST_F(Particles, HitsReportTheStruckObjectToTheSystemsObject) {
    box("Zombie", {10, 0, 0}, {1, 2, 1});
    box("Mist", {5, 0, 0}, {1, 2, 1}, false, true);  // triggers are not hit
    ParticleSystem* ps = emitter({0, 0, 0}, {0, 90, 0});
    ps->collisions = true;
    ps->emit(3);
    // The box's near face is at x = 9.5, reached after about 24 steps. The 40 steps last 0.8 s,
    // well short of the lifetime, so only the impact can have removed the particles.
    steps(40);
    EXPECT_EQ(count("Gun:particle:Zombie"), 3);
    EXPECT_EQ(count("Gun:particle:Mist"), 0);
    EXPECT_EQ(ps->particleCount(), 0);  // they die on impact
    // Particles that stop stay at the surface.
    ps->killOnCollision = false;
    ps->emit(1);
    steps(40);
    ASSERT_EQ(ps->particleCount(), 1);
    EXPECT_NEAR(ps->worldPositions()[0].x, 9.5f, 0.01f);
    // Three from before and one new: a particle lying at the surface does not report its hit
    // again.
    EXPECT_EQ(count("Gun:particle:Zombie"), 4);
}

TEST_F(Particles, LocalSpaceParticlesMoveWithTheirObject) {
    ParticleSystem* ps = emitter({0, 0, 0}, {0, 0, 0});
    ps->worldSpace = false;
    // With no speed of its own, the particle can only get to x = 5 by following its object, which
    // moves after the emission.
    ps->startSpeed = 0;
    ps->emit(1);
    ps->transform().setPosition({5, 0, 0});
    steps(1);
    EXPECT_NEAR(ps->worldPositions()[0].x, 5.0f, 1e-4f);
}
