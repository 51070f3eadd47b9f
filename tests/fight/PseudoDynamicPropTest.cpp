// Props that stand as static colliders until struck hard enough, then fly
// off as bodies and return, static, when their object is deactivated.
#include <gmock/gmock.h>

#include "combat/Game/GlobalComponent/PseudoDynamicObject.h"
#include "combat/PseudoDynamicObject.h"
#include "platform/Log.h"
#include "platform/physics/PhysicsTestSupport.h"

using namespace engine;
using namespace physics_test;

namespace {

class Props : public PhysicsTest {
protected:
    // A 1 m box prop standing on nothing (no gravity acts on a static prop).
    PseudoDynamicObject* prop(const char* className = "PseudoDynamicObject") {
        GameObject* g = box("Bench", {0, 0.5f, 0});
        g->transform().setRotation(Quat::euler({0, 30, 0}));
        return dynamic_cast<PseudoDynamicObject*>(g->addComponent(className));
    }
    // What a contact reports to the prop: the other side's body, impulse and velocity.
    static Collision struck(Rigidbody* by, float impulse, Vec3 relativeVelocity) {
        Collision c;
        c.rigidbody = by;
        if (by) c.gameObject = &by->gameObject();
        c.impulse = {impulse, 0, 0};
        c.relativeVelocity = relativeVelocity;
        return c;
    }
    Rigidbody* striker() {
        GameObject* car = sphere("Car", {0, 0.5f, -5}, 0.5f, true);
        auto* rb = car->getComponent<Rigidbody>();
        rb->useGravity = false;
        return rb;
    }
};

}  // namespace

TEST_F(Props, OnlyAHardEnoughStrikeByABodyFreesTheProp) {
    struct Case {
        const char* name;
        const char* className;
        bool byBody;
        float impulse;
        bool freed;
    } cases[] = {
        {"999 leaves it standing", "PseudoDynamicObject", true, 999, false},
        {"1000 frees it", "PseudoDynamicObject", true, 1000, true},
        {"scenery never frees it", "PseudoDynamicObject", false, 5000, false},
        {"the second name behaves the same", "Game.GlobalComponent.PseudoDynamicObject", true, 1000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PseudoDynamicObject* p = prop(c.className);
        ASSERT_NE(p, nullptr);
        p->IsDebug = true;
        Rigidbody* car = striker();
        steps(1);
        LogCapture log;
        p->onCollisionEnter(struck(c.byBody ? car : nullptr, c.impulse, {0, 0, 12}));
        EXPECT_EQ(p->getComponent<Rigidbody>() != nullptr, c.freed);
        if (c.byBody) {
            ASSERT_EQ(log.lines().size(), 1u);
            EXPECT_EQ(log.lines()[0].text, "PDO collision impule = " + std::to_string(int(c.impulse)));
        }
        if (c.freed) {
            EXPECT_NEAR(car->velocity().z, 12.0f, 1e-4f) << "the striking body carries on";
            EXPECT_FLOAT_EQ(p->getComponent<Rigidbody>()->mass, 100.0f);
        }
        eng().destroyImmediate(&p->gameObject());
        eng().destroyImmediate(&car->gameObject());
    }
}

TEST_F(Props, AFreedPropIsCappedForFiveSecondsAndGoesBackWhenDeactivated) {
    PseudoDynamicObject* p = prop();
    GameObject& g = p->gameObject();
    const Vec3 home = g.transform().position();
    const Quat facing = g.transform().rotation();
    steps(1);
    p->ReplaceOnDynamic({0, 0, 20000}, {0, 300, 0});  // 200 m/s for its 100 kg
    Rigidbody* rb = p->getComponent<Rigidbody>();
    ASSERT_NE(rb, nullptr);
    rb->useGravity = false;
    for (int i = 0; i < 200; ++i) {  // 4 s
        steps(1);
        ASSERT_LE(rb->velocity().length(), 75.0f + 1e-3f) << "frame " << i;
    }
    EXPECT_NEAR(rb->velocity().length(), 75.0f, 0.5f);
    steps(75);  // past 5 s: the cap is off
    p->ReplaceOnDynamic({0, 0, 20000}, {});  // freed already: only the push
    EXPECT_EQ(g.getComponents<Rigidbody>().size(), 1u);
    steps(2);
    EXPECT_GT(rb->velocity().length(), 150.0f);
    // Switching off only the component resets nothing.
    p->setEnabled(false);
    EXPECT_NE(g.getComponent<Rigidbody>(), nullptr);
    p->setEnabled(true);
    // Deactivated: static again where it stood; struck again, freed again.
    g.setActive(false);
    EXPECT_EQ(g.getComponent<Rigidbody>(), nullptr);
    EXPECT_EQ(g.transform().position(), home);
    EXPECT_NEAR(Quat::dot(g.transform().rotation(), facing), 1.0f, 1e-5f);
    g.setActive(true);
    steps(5);
    EXPECT_EQ(g.transform().position(), home);
    Rigidbody* car = striker();
    p->onCollisionEnter(struck(car, 1500, {0, 0, 8}));
    EXPECT_NE(g.getComponent<Rigidbody>(), nullptr);
}

TEST_F(Props, ARealStrikeFreesItAndTheGroundNeverDoes) {
    ground();
    GameObject* g = box("Bin", {0, 0.5f, 0});
    g->addComponent<PseudoDynamicObject>();
    steps(20);  // standing on the ground, touched by nothing that moves
    EXPECT_EQ(g->getComponent<Rigidbody>(), nullptr);
    GameObject* ball = sphere("Truck", {0, 0.6f, -6}, 0.5f, true);
    auto* rb = ball->getComponent<Rigidbody>();
    rb->mass = 2000;
    rb->useGravity = false;
    steps(1);
    rb->setVelocity({0, 0, 30});
    steps(30);
    ASSERT_NE(g->getComponent<Rigidbody>(), nullptr);
    EXPECT_GT(g->transform().position().z, 1.0f) << "it was knocked away";
}
