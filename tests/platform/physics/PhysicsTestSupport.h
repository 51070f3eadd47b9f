// Helpers for the physics tests: objects with colliders and bodies, and a
// behaviour that logs the contact callbacks it receives.
#pragma once

#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collision.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace physics_test {

// "<object>:<callback>:<other object>", in call order.
std::vector<std::string>& contactLog();

class ContactProbe : public engine::Behaviour {
    VT_COMPONENT(ContactProbe)
public:
    std::vector<engine::Collision> enters;  // the records of collision begins
    void onCollisionEnter(const engine::Collision& c) override;
    void onCollisionExit(const engine::Collision& c) override;
    void onTriggerEnter(engine::Collider& c) override;
    void onTriggerExit(engine::Collider& c) override;
    void onParticleCollision(engine::GameObject& g) override;
};

class PhysicsTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        contactLog().clear();
        startEngine();
    }
    engine::GameObject* box(const std::string& name, engine::Vec3 pos, engine::Vec3 size = {1, 1, 1},
                            bool body = false, bool trigger = false);
    engine::GameObject* sphere(const std::string& name, engine::Vec3 pos, float radius, bool body = false,
                               bool trigger = false);
    engine::GameObject* ground(float y = 0);  // a 100 x 1 x 100 static slab whose top is at y
    ContactProbe* probe(engine::GameObject* g) { return g->addComponent<ContactProbe>(); }
    int count(const std::string& entry) const;
    // n physics steps (one per frame of exactly the fixed step).
    void steps(int n) { eng().runFrames(n, engine::Time::kFixedStep); }
};

}  // namespace physics_test
