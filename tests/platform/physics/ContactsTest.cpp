// Contact reporting: begin and end once per pair, triggers, kinematic pairs,
// destroyed and deactivated objects, callbacks that change the world.
#include <gmock/gmock.h>

#include "platform/physics/PhysicsTestSupport.h"

using namespace engine;
using namespace physics_test;

namespace {
class Contacts : public PhysicsTest {};

// What stands at the origin, and what overlaps it.
enum class Side { Static, StaticTrigger, Dynamic, Kinematic, KinematicTrigger, Character };
struct TriggerCase {
    const char* name;
    Side a, b;
    int triggerEvents;    // tenter events on A
    int collisionEvents;  // enter events on A
};

// Builds an object for one Side. A collider alone is static, a Rigidbody makes it dynamic or
// kinematic, and a character has only its controller, hence the early return before the box is
// added.
GameObject* make(Engine& eng, const std::string& name, Side s, Vec3 pos) {
    GameObject* g = eng.createObject(name);
    g->transform().setPosition(pos);
    if (s == Side::Character) {
        g->addComponent<CharacterController>();
        return g;
    }
    auto* c = g->addComponent<BoxCollider>();
    c->setTrigger(s == Side::StaticTrigger || s == Side::KinematicTrigger);
    if (s == Side::Dynamic || s == Side::Kinematic || s == Side::KinematicTrigger) {
        auto* rb = g->addComponent<Rigidbody>();
        rb->isKinematic = s != Side::Dynamic;
        // Without gravity a dynamic body does not fall away, so the overlap comes from the
        // placement alone.
        rb->useGravity = false;
    }
    return g;
}
}  // namespace

TEST_F(Contacts, WhoGetsTriggerAndCollisionEvents) {
    const TriggerCase cases[] = {
        {"static trigger, dynamic body", Side::StaticTrigger, Side::Dynamic, 1, 0},
        {"static trigger, kinematic body", Side::StaticTrigger, Side::Kinematic, 1, 0},
        {"static trigger, static collider", Side::StaticTrigger, Side::Static, 0, 0},
        {"kinematic trigger, kinematic body", Side::KinematicTrigger, Side::Kinematic, 1, 0},
        {"static trigger, character", Side::StaticTrigger, Side::Character, 1, 0},
        {"kinematic, kinematic", Side::Kinematic, Side::Kinematic, 0, 0},
        {"kinematic, static", Side::Kinematic, Side::Static, 0, 0},
        {"static, dynamic", Side::Static, Side::Dynamic, 0, 1},
        {"kinematic, dynamic", Side::Kinematic, Side::Dynamic, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row reuses the names A and B, so the counts must start from an empty log.
        contactLog().clear();
        GameObject* a = make(eng(), "A", c.a, {0, 0, 0});
        // The default box is 1 high, so at a distance of 0.8 the two boxes overlap by 0.2 from the
        // first step on.
        GameObject* b = make(eng(), "B", c.b, {0, 0.8f, 0});
        probe(a);
        probe(b);
        steps(5);
        // Both objects carry a probe and both are checked: the one that is not the trigger gets
        // the same trigger events.
        EXPECT_EQ(count("A:tenter:B"), c.triggerEvents);
        EXPECT_EQ(count("B:tenter:A"), c.triggerEvents);
        EXPECT_EQ(count("A:enter:B"), c.collisionEvents);
        EXPECT_EQ(count("B:enter:A"), c.collisionEvents);
        eng().destroyImmediate(a);
        eng().destroyImmediate(b);
        // This step lets the system deal with the destroyed pair before the next row begins;
        // whatever it logs is cleared there.
        steps(1);
    }
}

TEST_F(Contacts, BeginOnceWhileTouchingAndEndOnceWhenParted) {
    ground();
    GameObject* ball = sphere("Ball", {0, 2, 0}, 0.5f, true);
    probe(ball);
    probe(eng().find("Ground"));
    steps(150);  // falls, bounces a little, rests
    // The ball touches down after falling 1.5 units and then lies there for most of the three
    // seconds. A lasting contact must neither repeat its begin nor end.
    EXPECT_EQ(count("Ball:enter:Ground"), 1);
    EXPECT_EQ(count("Ground:enter:Ball"), 1);
    EXPECT_EQ(count("Ball:exit:Ground"), 0);
    // From y = 5 the ball falls only about a centimetre in two steps, so it cannot touch again and
    // the exits are the only new events.
    ball->transform().setPosition({0, 5, 0});
    steps(2);
    EXPECT_EQ(count("Ball:exit:Ground"), 1);
    EXPECT_EQ(count("Ground:exit:Ball"), 1);
}

TEST_F(Contacts, TriggersReportEnterAndExitAndNeverPush) {
    GameObject* zone = box("Water", {0, 0, 0}, {4, 1, 4}, false, true);
    probe(zone);
    GameObject* rock = sphere("Rock", {0, 3, 0}, 0.25f, true);
    probe(rock);
    // The volume ends at y = -0.5 and there is no ground. In two seconds a free fall covers almost
    // 20 units, so anything that held the rock up would show in its height.
    steps(100);  // falls through the volume and beyond
    EXPECT_LT(rock->transform().position().y, -3.0f);
    EXPECT_EQ(count("Water:tenter:Rock"), 1);
    EXPECT_EQ(count("Water:texit:Rock"), 1);
    EXPECT_EQ(count("Rock:tenter:Water"), 1);
    EXPECT_EQ(count("Rock:texit:Water"), 1);
}

TEST_F(Contacts, CollisionsReachTheBodysObjectFromChildColliders) {
    ground();
    GameObject* robot = eng().createObject("Robot");
    robot->transform().setPosition({0, 1, 0});
    robot->addComponent<Rigidbody>();
    // The hull has the collider but no body of its own; it belongs to the Rigidbody on its parent.
    // Both objects are probed, since the event is due on the collider's object and on the body's.
    GameObject* hull = eng().createObject("Hull", &robot->transform());
    hull->addComponent<BoxCollider>();
    probe(robot);
    probe(hull);
    steps(60);
    EXPECT_EQ(count("Hull:enter:Ground"), 1);
    EXPECT_EQ(count("Robot:enter:Ground"), 1);
}

TEST_F(Contacts, DeactivatedObjectEndsItsContactsWithoutCallingIt) {
    ground();
    // A radius of 0.5 at y = 0.5 makes the ball touch the ground from the start, so ten steps are
    // enough for the contact to begin.
    GameObject* ball = sphere("Ball", {0, 0.5f, 0}, 0.5f, true);
    probe(ball);
    probe(eng().find("Ground"));
    steps(10);
    ASSERT_EQ(count("Ground:enter:Ball"), 1);
    // From here on the log holds only what the deactivation causes, which the exact match below
    // depends on.
    contactLog().clear();
    ball->setActive(false);
    steps(2);
    // The list must match as a whole, so it also shows that the inactive ball got no exit of its
    // own.
    EXPECT_THAT(contactLog(), testing::ElementsAre("Ground:exit:Ball"));
    EXPECT_EQ(eng().system<PhysicsSystem>()->contactPairCount(), 0u);
    // Back again: a new begin.
    ball->setActive(true);
    steps(2);
    // The log was not cleared again, but its earlier begin was removed above, so this one can only
    // come from the reactivation.
    EXPECT_EQ(count("Ground:enter:Ball"), 1);
}

TEST_F(Contacts, DestroyedObjectLeavesNoPairAndGetsNoCallbacks) {
    ground();
    GameObject* ball = sphere("Ball", {0, 0.5f, 0}, 0.5f, true);
    probe(ball);
    // Only the ball is probed here: the test is about callbacks to the destroyed object, not about
    // what the ground hears.
    steps(10);
    eng().destroy(ball);
    steps(3);
    EXPECT_EQ(count("Ball:exit:Ground"), 0);
    EXPECT_EQ(eng().system<PhysicsSystem>()->contactPairCount(), 0u);
}

namespace {
// On its first collision: destroys what it hit at once, gives a body to a
// bystander and turns its own collider into a trigger.
class Wrecker : public Behaviour {
    VT_COMPONENT(Wrecker)
public:
    Ref<GameObject> bystander;
    int hits = 0;
    void onCollisionEnter(const Collision& c) override {
        // Counted before the early return, so later collisions show up in hits but change nothing
        // more.
        ++hits;
        if (hits > 1) return;
        // This runs while the collision is being reported. The struck object is gone at once, so
        // nothing after this line may use c.gameObject.
        Engine::current().destroyImmediate(c.gameObject.get());
        if (GameObject* b = bystander.get()) b->addComponent<Rigidbody>();
        getComponent<Collider>()->setTrigger(true);
    }
};
VT_REGISTER(Wrecker, 0) {}
}  // namespace

TEST_F(Contacts, CallbacksMayDestroyAddBodiesAndChangeColliders) {
    GameObject* slab = box("Slab", {0, 0, 0}, {4, 1, 4});
    // The slab's top is at y = 0.5 and the spheres reach down to 0.4, so both overlap it by 0.1 in
    // the very first step. That makes their contacts arrive together, with one still to be
    // reported when the callback destroys an object.
    GameObject* other = sphere("Other", {0.5f, 0.9f, 0}, 0.5f, true);
    probe(other);
    // The prop has no body and stays at y = 3 until the callback gives it one.
    GameObject* prop = box("Prop", {10, 3, 0});
    // Two bodies falling onto the slab in the same step: one callback destroys the other body.
    GameObject* ball = sphere("Ball", {-0.5f, 0.9f, 0}, 0.5f, true);
    auto* w = slab->addComponent<Wrecker>();
    w->bystander = prop;
    steps(3);
    EXPECT_GE(w->hits, 1);
    EXPECT_TRUE(slab->getComponent<Collider>()->isTrigger);
    steps(50);
    EXPECT_LT(prop->transform().position().y, 2.0f);  // it fell: it has a body now
    // What survived fell through the slab that became a trigger.
    GameObject* survivor = ball->isDestroyed() || !eng().find("Ball") ? eng().find("Other") : eng().find("Ball");
    // Which of the two spheres is destroyed depends on whose contact is reported first, so either
    // may be the survivor, but one has to be left.
    ASSERT_NE(survivor, nullptr);
    // Resting on a solid slab, a sphere would have its centre at y = 1, so anything below 0 has
    // gone through.
    EXPECT_LT(survivor->transform().position().y, 0.0f);
}

TEST_F(Contacts, ContactsDeclaredInSceneDataReachBehaviours) {
    auto roots = eng().scenes().spawnData(nlohmann::json::parse(R"([
        {"name": "Floor", "position": [0, -0.5, 0], "components": [
            {"type": "BoxCollider", "fields": {"size": [20, 1, 20]}}, {"type": "ContactProbe"}]},
        {"name": "Crate", "position": [0, 1, 0], "components": [
            {"type": "BoxCollider", "fields": {"center": [0, 0.5, 0]}},
            {"type": "Rigidbody", "fields": {"mass": 5, "drag": 0.1}}, {"type": "ContactProbe"}]},
        {"name": "Sensor", "position": [5, 0, 0], "components": [
            {"type": "SphereCollider", "fields": {"radius": 2, "isTrigger": true}}]}
    ])"), "inline");
    ASSERT_EQ(roots.size(), 3u);
    // The floor's top is at y = 0 and the crate starts one unit above it. That fall takes about
    // 0.45 s, and 60 steps give it 1.2 s.
    steps(60);
    EXPECT_EQ(count("Crate:enter:Floor"), 1);
    // The centre offset holds the box above the origin of its object.
    EXPECT_NEAR(eng().find("Crate")->transform().position().y, 0.0f, 0.05f);
}

TEST_F(Contacts, FastSmallBodiesMeetThinWallsInsteadOfPassingThrough) {
    struct Case {
        const char* name;
        float speed;       // units per second; a step covers speed * 0.02
        bool movingWall;   // a kinematic body (an enemy) rather than scenery
    } cases[] = {
        {"bullet on scenery", 80, false},
        {"fast shot on scenery", 300, false},
        {"bullet on a kinematic body", 80, true},
    };
    // At a speed of 80 a step covers 1.6 units, at 300 it covers 6, more than the whole way to the
    // wall. The wall is 0.1 thick and the shot 0.3 across, so looking for overlaps only at the end
    // of each step could miss the hit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        contactLog().clear();
        GameObject* wall = box("Wall", {0, 0, 5}, {4, 4, 0.1f}, c.movingWall);
        // The wall is created with a dynamic body and made kinematic before the first step, so it
        // neither falls nor gives way when hit.
        if (c.movingWall) wall->getComponent<Rigidbody>()->isKinematic = true;
        GameObject* shot = sphere("Shot", {0, 0, 0}, 0.15f, true);
        auto* rb = shot->getComponent<Rigidbody>();
        rb->useGravity = false;
        probe(shot);
        steps(1);
        rb->setVelocity({0, 0, c.speed});
        steps(10);
        // One begin is expected although the shot may stay at the wall for the rest of the ten
        // steps.
        EXPECT_EQ(count("Shot:enter:Wall"), 1);
        EXPECT_LT(shot->transform().position().z, 5.0f) << "it stays on the near side";
        eng().destroyImmediate(wall);
        eng().destroyImmediate(shot);
        steps(1);
    }
}
