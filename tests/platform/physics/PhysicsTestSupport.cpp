/*
 * Builds ready-made physics objects for the tests and records the contact callbacks they receive.
 * A ContactProbe turns each callback into one line of text in a log shared by the whole process,
 * and count() looks lines up by their exact text. The log outlives a single test, so the fixture's
 * SetUp empties it before it starts the engine.
 */
#include "platform/physics/PhysicsTestSupport.h"

#include <algorithm>

using namespace engine;

namespace physics_test {

std::vector<std::string>& contactLog() {
    static std::vector<std::string> log;
    return log;
}

VT_REGISTER(ContactProbe, 0) {}

namespace {
void add(const Behaviour& self, const char* what, const GameObject& other) {
    contactLog().push_back(self.gameObject().name() + ":" + what + ":" + other.name());
}
}  // namespace

void ContactProbe::onCollisionEnter(const Collision& c) {
    enters.push_back(c);
    add(*this, "enter", *c.gameObject);
}
void ContactProbe::onCollisionExit(const Collision& c) { add(*this, "exit", *c.gameObject); }
void ContactProbe::onTriggerEnter(Collider& c) { add(*this, "tenter", c.gameObject()); }
void ContactProbe::onTriggerExit(Collider& c) { add(*this, "texit", c.gameObject()); }
void ContactProbe::onParticleCollision(GameObject& g) { add(*this, "particle", g); }

GameObject* PhysicsTest::box(const std::string& name, Vec3 pos, Vec3 size, bool body, bool trigger) {
    GameObject* g = eng().createObject(name);
    g->transform().setPosition(pos);
    auto* b = g->addComponent<BoxCollider>();
    b->size = size;
    b->setTrigger(trigger);
    // size is a plain field, so refresh() has to follow it; the body is added only after the
    // collider is complete.
    b->refresh();
    if (body) g->addComponent<Rigidbody>();
    return g;
}

GameObject* PhysicsTest::sphere(const std::string& name, Vec3 pos, float radius, bool body, bool trigger) {
    GameObject* g = eng().createObject(name);
    g->transform().setPosition(pos);
    auto* s = g->addComponent<SphereCollider>();
    s->radius = radius;
    s->setTrigger(trigger);
    s->refresh();
    if (body) g->addComponent<Rigidbody>();
    return g;
}

// A box is placed by its centre, so half the thickness comes off: ground(0) centres the slab at
// -0.5.
GameObject* PhysicsTest::ground(float y) { return box("Ground", {0, y - 0.5f, 0}, {100, 1, 100}); }

int PhysicsTest::count(const std::string& entry) const {
    // Compares whole entries, so "A:enter:B" and "B:enter:A" are counted apart.
    return static_cast<int>(std::count(contactLog().begin(), contactLog().end(), entry));
}

}  // namespace physics_test
