// Rigid bodies: force modes, explosion falloff, impulses of contacts, adding
// and removing bodies at run time, kinematic following, sleep, determinism.
#include <gmock/gmock.h>

#include "platform/physics/PhysicsTestSupport.h"

using namespace engine;
using namespace physics_test;

namespace {
// Bodies are pushed, dropped or moved by hand, the physics is advanced a fixed number of steps,
// and velocities, positions or recorded contacts are compared with values worked out from a step
// of 0.02 s. Most scenes are built from the fixture's shape helpers, while floating() supplies
// bodies on which nothing but the tested push acts. Forces are queued first and show up in the
// velocity only after steps() has run.
class Bodies : public PhysicsTest {
protected:
    Rigidbody* floating(Vec3 pos, float mass = 1) {
        GameObject* g = sphere("Body", pos, 0.5f, true);
        auto* rb = g->getComponent<Rigidbody>();
        // Without gravity and drag, a velocity read after a step is due to the applied force alone
        // and stays constant afterwards.
        rb->useGravity = false;
        rb->mass = mass;
        rb->drag = 0;
        rb->angularDrag = 0;
        return rb;
    }
};
}  // namespace

TEST_F(Bodies, ForceModesChangeVelocityAsExpectedInOneStep) {
    struct Case {
        ForceMode mode;
        float expected;  // speed after one step, mass 2, push 10
    } cases[] = {
        {ForceMode::Force, 10.0f / 2 * 0.02f},
        {ForceMode::Acceleration, 10.0f * 0.02f},
        {ForceMode::Impulse, 10.0f / 2},
        {ForceMode::VelocityChange, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        Rigidbody* rb = floating({0, 0, 0}, 2);
        rb->addForce({10, 0, 0}, c.mode);
        steps(1);
        EXPECT_NEAR(rb->velocity().x, c.expected, 1e-3f);
        steps(1);  // continuous forces last one step only
        EXPECT_NEAR(rb->velocity().x, c.expected, 1e-3f);
        // Each case spawns its body at the same point, so the previous one has to be gone at once
        // or the two would overlap and push each other.
        eng().destroyImmediate(&rb->gameObject());
    }
}

TEST_F(Bodies, ImpulseUsesTheMassSetAfterTheBodyWasAdded) {
    GameObject* g = box("Prop", {0, 5, 0});
    auto* rb = g->addComponent<Rigidbody>();
    rb->mass = 100;
    rb->useGravity = false;
    rb->addForce({0, 0, 1000}, ForceMode::Impulse);
    steps(1);
    // 1000 / 100 = 10; a mass remembered from when the component was added would give another
    // speed.
    EXPECT_NEAR(rb->velocity().z, 10.0f, 1e-3f);
}

TEST_F(Bodies, ExplosionForceFallsOffLinearlyAndStopsAtTheRadius) {
    // The push is scaled by 1 - distance / radius, measured to the body's position and not its
    // surface: at distance 1 of radius 5, 10 x 0.8 = 8. At distance 5 the result is 0 although the
    // sphere reaches half a unit inside.
    struct Case {
        const char* name;
        Vec3 body;
        // A radius of 0 turns the falloff off. The upward value lowers only the point the push
        // comes from: in the last case the strength still uses the true distance, 10 x (1 - 3/10)
        // = 7, while the direction runs from (0, -3, 0) to (3, 0, 0).
        float radius, upwards;
        Vec3 expected;  // velocity change from force 10 (VelocityChange mode)
    } cases[] = {
        {"near the centre", {1, 0, 0}, 5, 0, {8, 0, 0}},
        {"half way", {2.5f, 0, 0}, 5, 0, {5, 0, 0}},
        {"at the edge", {5, 0, 0}, 5, 0, {0, 0, 0}},
        {"beyond the radius", {6, 0, 0}, 5, 0, {0, 0, 0}},
        {"no radius: no falloff", {20, 0, 0}, 0, 0, {10, 0, 0}},
        // Lowered by 3 below the centre, the push points up and out at 45 degrees.
        {"upward modifier", {3, 0, 0}, 10, 3, {7 * 0.70710678f, 7 * 0.70710678f, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rigidbody* rb = floating(c.body);
        rb->addExplosionForce(10, {0, 0, 0}, c.radius, c.upwards, ForceMode::VelocityChange);
        steps(1);
        Vec3 v = rb->velocity();
        EXPECT_NEAR(v.x, c.expected.x, 1e-3f);
        EXPECT_NEAR(v.y, c.expected.y, 1e-3f);
        EXPECT_NEAR(v.z, c.expected.z, 1e-3f);
        eng().destroyImmediate(&rb->gameObject());
    }
}

TEST_F(Bodies, HeavyHitHasALargerImpulseThanASlowTouch) {
    ground();
    GameObject* slow = box("Slow", {-5, 0.52f, 0}, {1, 1, 1}, true);
    GameObject* fast = box("Fast", {5, 10, 0}, {1, 1, 1}, true);
    auto* ps = probe(slow);
    auto* pf = probe(fast);
    fast->getComponent<Rigidbody>()->setVelocity({0, -20, 0});
    // 40 steps are 0.8 s, enough for both landings: the slow box falls 0.02 and touches at roughly
    // 0.6 units/s, the fast one starts at 20 and gains a little more on the way.
    steps(40);
    // Exactly one enter event each, however long the contact lasts; the assertion also guards the
    // [0] accesses below.
    ASSERT_EQ(ps->enters.size(), 1u);
    ASSERT_EQ(pf->enters.size(), 1u);
    float touch = ps->enters[0].impulse.length();
    float hit = pf->enters[0].impulse.length();
    EXPECT_GT(hit, 10 * touch);
    EXPECT_GT(hit, 15.0f);  // about mass x speed at impact (~24 N s)
    // Seen from the falling box, the ground comes up at the speed of impact.
    EXPECT_GT(pf->enters[0].relativeVelocity.y, 20.0f);
    EXPECT_LT(pf->enters[0].relativeVelocity.y, 30.0f);
    EXPECT_FALSE(pf->enters[0].contacts.empty());
    EXPECT_EQ(pf->enters[0].gameObject.get(), eng().find("Ground"));
    // The ground has a collider but no body, so the contact reports an object and a null
    // rigidbody.
    EXPECT_EQ(pf->enters[0].rigidbody.get(), nullptr);
}

TEST_F(Bodies, AddingABodyMakesAnObjectFallAndRemovingItFreezesItAtOnce) {
    ground();
    GameObject* prop = box("Prop", {0, 10, 0});
    steps(20);
    EXPECT_FLOAT_EQ(prop->transform().position().y, 10.0f);  // static scenery
    auto* rb = prop->addComponent<Rigidbody>();
    steps(30);
    float y = prop->transform().position().y;
    // 30 steps are 0.6 s, a free fall of about 1.8 units from y = 10.
    EXPECT_LT(y, 9.0f);
    EXPECT_EQ(prop->getComponent<Collider>()->attachedRigidbody(), rb);
    eng().destroy(rb);  // at the end of the frame, but the body is gone for physics at once
    steps(30);
    // The box was moving at nearly 6 units/s, so another 0.6 s of falling would carry it far
    // beyond this tolerance.
    EXPECT_NEAR(prop->transform().position().y, y, 0.2f);
    EXPECT_EQ(prop->getComponent<Collider>()->attachedRigidbody(), nullptr);
    // Still a collider: a ray finds it.
    RaycastHit hit;
    EXPECT_TRUE(Physics::raycast({0, 20, 0}, {0, -1, 0}, 30, hit));
    EXPECT_EQ(hit.collider, prop->getComponent<Collider>());
}

TEST_F(Bodies, KinematicBodyFollowsItsTransformAndPushesDynamicOnes) {
    ground();
    GameObject* pusher = box("Pusher", {-3, 0.5f, 0}, {1, 1, 1}, true);
    pusher->getComponent<Rigidbody>()->isKinematic = true;
    GameObject* crate = box("Crate", {0, 0.5f, 0}, {1, 1, 1}, true);
    steps(5);
    for (int i = 0; i < 100; ++i) {
        pusher->transform().translate({0.05f, 0, 0}, Transform::Space::World);
        // One step per small move makes the pusher sweep along at 0.05 units a step, 5 in all,
        // from x = -3 to 2. Its front face ends at 2.5, so the crate's centre must lie beyond
        // that.
        steps(1);
    }
    EXPECT_NEAR(pusher->getComponent<Rigidbody>()->position().x, 2.0f, 1e-4f);
    EXPECT_GT(crate->transform().position().x, 2.5f);
}

TEST_F(Bodies, BodiesAtRestFallAsleepAndWakeWhenPushed) {
    ground();
    GameObject* crate = box("Crate", {0, 0.5f, 0}, {1, 1, 1}, true);
    auto* rb = crate->getComponent<Rigidbody>();
    steps(200);
    EXPECT_TRUE(rb->isSleeping());
    rb->addForce({0, 5, 0}, ForceMode::VelocityChange);
    steps(1);
    EXPECT_FALSE(rb->isSleeping());
    // One step at 5 units/s lifts the crate by almost 0.1 from its rest height of 0.5.
    EXPECT_GT(crate->transform().position().y, 0.55f);
}

TEST_F(Bodies, TheSameInputsGiveTheSameResults) {
    auto run = [this] {
        // A fresh engine for each run, so that nothing left in the physics world by the first can
        // affect the second.
        engine_.reset();
        startEngine();
        ground();
        std::vector<GameObject*> crates;
        for (int i = 0; i < 30; ++i)
            crates.push_back(box("Crate", {float(i % 3) * 0.4f, 1.0f + i * 1.1f, float(i % 2) * 0.3f}, {1, 1, 1}, true));
        steps(150);
        std::vector<float> out;
        for (GameObject* c : crates) {
            Vec3 p = c->transform().position();
            // Positions are copied out as numbers because the next run's reset takes these objects
            // away.
            out.insert(out.end(), {p.x, p.y, p.z});
        }
        return out;
    };
    auto a = run();
    auto b = run();
    // Compared exactly, without tolerance: a difference in the last bit of one coordinate fails
    // the test.
    EXPECT_EQ(a, b);
}
