// The character controller and the third-person motor.
#include <gmock/gmock.h>

#include "platform/anim/Animator.h"
#include "platform/physics/PhysicsTestSupport.h"
#include "platform/physics/ThirdPersonCharacter.h"

using namespace engine;
using namespace physics_test;

namespace {
// Fixture for tests that drive a CharacterController directly. A step lasts 0.02 s, so 100
// iterations of walk cover two seconds.
class Character : public PhysicsTest {
protected:
    CharacterController* walker(Vec3 feet) {
        GameObject* g = eng().createObject("Walker");
        g->transform().setPosition(feet);
        auto* cc = g->addComponent<CharacterController>();
        cc->radius = 0.5f;
        cc->height = 2.0f;
        // The centre is lifted by half the height, so the object's own position is at the feet:
        // the shape spans y 0 to 2 above it and a walker on the ground reads y = 0.
        cc->setCenter({0, 1, 0});
        return cc;
    }
    // Moves like the forms do: a displacement per step, with gravity.
    void walk(CharacterController* cc, Vec3 velocity, int n) {
        // The downward 10 is a constant velocity that does not build up: each move asks for 0.2
        // down, which keeps a walking character pressed to the ground. A velocity of 3 along x
        // asks for 0.06 per step, or 6 units in 100 steps.
        for (int i = 0; i < n; ++i) {
            cc->move((velocity + Vec3{0, -10, 0}) * 0.02f);
            steps(1);
        }
    }
};
}  // namespace

TEST_F(Character, GroundedOnlyAfterAMoveThatTouchedGround) {
    ground();
    CharacterController* cc = walker({0, 3, 0});
    EXPECT_FALSE(cc->isGrounded());
    cc->move({0, -0.5f, 0});
    EXPECT_FALSE(cc->isGrounded());  // still in the air
    walk(cc, {}, 100);
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_NEAR(cc->transform().position().y, 0.0f, 0.05f);
    // No step runs between this move and the check, so move itself has to renew the grounded
    // state.
    cc->move({0, 1, 0});  // a hop up leaves the ground
    EXPECT_FALSE(cc->isGrounded());
}

// Every row has a yaw of 0, so the near face of the block is the plane x = 2 and the far face x =
// 3. The third row meets it at 45 degrees through its velocity.
TEST_F(Character, SlidesAlongWallsAndClimbsOnlySmallSteps) {
    struct Case {
        const char* name;
        float obstacleHeight;
        float wallAngle;   // yaw of the obstacle, degrees
        Vec3 velocity;
        bool passes;       // ends beyond x = 3
    } cases[] = {
        {"low step is climbed", 0.2f, 0, {3, 0, 0}, true},
        {"tall block stops it", 1.0f, 0, {3, 0, 0}, false},
        {"slanted wall: slides along it", 3.0f, 0, {3, 0, 3}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new engine, so the ground, block and walker of the row before cannot get
        // in the way.
        engine_.reset();
        startEngine();
        ground();
        GameObject* obstacle = box("Block", {2.5f, c.obstacleHeight / 2, 0}, {1, c.obstacleHeight, 20});
        obstacle->transform().setEulerAngles({0, c.wallAngle, 0});
        CharacterController* cc = walker({0, 0, 0});
        walk(cc, c.velocity, 100);
        Vec3 p = cc->transform().position();
        EXPECT_EQ(p.x > 3.0f, c.passes) << toString(p);
        if (c.velocity.z > 0) {
            // The walk asks for 6 units along z as well. Passing 4 shows that blocking the x part
            // leaves the z part alone; the block reaches to z = 10, so the walker is still beside
            // it.
            EXPECT_GT(p.z, 4.0f);   // kept sliding along the wall
            EXPECT_LT(p.x, 2.1f);   // never inside it
        }
    }
}

TEST_F(Character, SlopesUpToTheLimitAreWalkable) {
    struct Case { float degrees; bool climbs; } cases[] = {{20, true}, {70, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        engine_.reset();
        startEngine();
        ground();
        // A ramp rising toward +x, its low edge at x = 1.
        GameObject* ramp = box("Ramp", {0, 0, 0}, {20, 0.2f, 10});
        // The ramp turns about its centre, which therefore has to lie 10 units, half its length,
        // up the slope from the low edge. At 20 degrees that is about (10.4, 3.4), at 70 degrees
        // about (4.4, 9.4).
        float a = c.degrees * kDeg2Rad;
        ramp->transform().setPosition({1 + 10 * std::cos(a), 10 * std::sin(a), 0});
        ramp->transform().setEulerAngles({0, 0, c.degrees});
        CharacterController* cc = walker({-1, 0, 0});
        cc->slopeLimit = 45;
        // Of the 6 units asked for, 2 lead to the ramp and up to 4 remain. At 20 degrees those
        // gain roughly 1.4 in height, hence the threshold of 1.
        walk(cc, {3, 0, 0}, 100);
        EXPECT_EQ(cc->transform().position().y > 1.0f, c.climbs) << toString(cc->transform().position());
    }
}

TEST_F(Character, PassesThroughTriggersWithEventsAndPushesNothing) {
    ground();
    GameObject* water = box("Water", {3, 1, 0}, {2, 2, 2}, false, true);
    probe(water);
    GameObject* crate = box("Crate", {7, 0.5f, 0}, {1, 1, 1}, true);
    CharacterController* cc = walker({0, 0, 0});
    probe(&cc->gameObject());
    walk(cc, {3, 0, 0}, 100);
    Vec3 p = cc->transform().position();
    EXPECT_GT(p.x, 5.0f);
    EXPECT_LT(p.x, 6.6f);  // stopped by the crate
    // The water spans x 2 to 4. A walker of radius 0.5 that got past 5 has left it completely, so
    // one enter and one exit are due.
    EXPECT_EQ(count("Water:tenter:Walker"), 1);
    EXPECT_EQ(count("Water:texit:Walker"), 1);
    EXPECT_EQ(count("Walker:tenter:Water"), 1);
    EXPECT_NEAR(crate->transform().position().x, 7.0f, 0.05f);
    // Teleporting the transform moves it.
    cc->transform().setPosition({-20, 0, 0});
    // These moves have no horizontal part. If the controller kept a position of its own, they
    // would bring the object back toward the crate.
    walk(cc, {}, 3);
    EXPECT_NEAR(cc->transform().position().x, -20.0f, 1e-4f);
}

namespace {
class Motor : public PhysicsTest {
protected:
    ThirdPersonCharacter* robot() {
        GameObject* g = eng().createObject("Robot");
        g->addComponent<Animator>();
        return g->addComponent<ThirdPersonCharacter>();
    }
    void drive(ThirdPersonCharacter* m, Vec3 move, int n) {
        for (int i = 0; i < n; ++i) {
            m->Move(move, false, false);
            steps(1);
        }
    }
};
}  // namespace

TEST_F(Motor, TurnsTowardTheVectorAndWalksAtItsOwnSpeed) {
    ground();
    ThirdPersonCharacter* m = robot();
    steps(10);
    // The two seconds also let the turn and the forward amount settle before the speed is
    // measured.
    drive(m, {3, 0, 0}, 100);  // longer than 1: full speed, no more
    Transform& t = m->transform();
    EXPECT_NEAR(t.forward().x, 1.0f, 0.02f);
    EXPECT_NEAR(m->forwardAmount(), 1.0f, 0.02f);
    float x0 = t.position().x;
    drive(m, {3, 0, 0}, 50);
    // The distance is taken from x0 over 50 steps, exactly one second, so it equals the speed and
    // leaves out the turn.
    EXPECT_NEAR(t.position().x - x0, m->walkSpeed * 1.0f, 0.1f);
    EXPECT_NEAR(t.position().y, 0.0f, 0.05f);  // on the ground, upright
    EXPECT_NEAR(t.up().y, 1.0f, 1e-3f);
    EXPECT_TRUE(m->isGrounded());
    EXPECT_NEAR(m->getComponent<Animator>()->getFloat("Forward"), 1.0f, 0.02f);
}

TEST_F(Motor, ReleasedStickStandsStillAndGravityActs) {
    ground();
    ThirdPersonCharacter* m = robot();
    m->transform().setPosition({0, 3, 0});
    // Move is called with a zero vector all through the fall. At 9.81 a drop of 3 units takes
    // about 0.8 s, some 40 steps, so 100 are enough to land.
    drive(m, {}, 100);
    Vec3 p = m->transform().position();
    EXPECT_NEAR(p.x, 0.0f, 1e-3f);
    EXPECT_NEAR(p.z, 0.0f, 1e-3f);
    EXPECT_NEAR(p.y, 0.0f, 0.05f);
    EXPECT_FLOAT_EQ(m->forwardAmount(), 0.0f);
}
