// Sphere overlaps and ray casts.
#include <gmock/gmock.h>

#include "platform/Log.h"
#include "platform/physics/PhysicsTestSupport.h"

using namespace engine;
using namespace physics_test;
using testing::UnorderedElementsAre;

namespace {
class Queries : public PhysicsTest {};

// Keeps duplicates, so a collider that a query reports twice appears twice here and fails the
// matchers.
std::vector<std::string> names(const std::vector<Collider*>& cs) {
    std::vector<std::string> out;
    for (Collider* c : cs) out.push_back(c->gameObject().name());
    return out;
}
}  // namespace

TEST_F(Queries, OverlapSphereFindsShapesReachingInEachOnce) {
    // A long wall whose centre is 12 away but whose face is 2 away.
    box("Wall", {12, 0, 0}, {20, 4, 4});
    // Its nearest face is at x 29.5, well outside the radius of 5 used first.
    box("Far", {30, 0, 0});
    // A trigger whose underside is at y 2.5. The first query expects it, so overlapSphere counts
    // triggers too.
    box("Sensor", {0, 3, 0}, {1, 1, 1}, false, true);
    // A body made of two colliders: each is reported once.
    GameObject* tank = eng().createObject("Tank");
    // Tank itself has a body but no collider, so its own name is not expected; the hits carry the
    // names of its children.
    tank->transform().setPosition({-2, 0, 0});
    tank->addComponent<Rigidbody>()->useGravity = false;
    GameObject* turret = eng().createObject("Turret", &tank->transform());
    turret->addComponent<BoxCollider>();
    GameObject* hull = eng().createObject("Hull", &tank->transform());
    hull->transform().setLocalPosition({0, -1, 0});
    hull->addComponent<SphereCollider>();
    EXPECT_THAT(names(Physics::overlapSphere({0, 0, 0}, 5)), UnorderedElementsAre("Wall", "Sensor", "Turret", "Hull"));
    // The wall's face is 2 away and the sensor 2.5, so a radius of 1 reaches neither.
    EXPECT_THAT(names(Physics::overlapSphere({0, 0, 0}, 1.0f)), UnorderedElementsAre());
    // This sphere lies wholly inside the box and touches no face, yet it must still count as an
    // overlap.
    EXPECT_THAT(names(Physics::overlapSphere({30, 0, 0}, 0.1f)), UnorderedElementsAre("Far"));
}

TEST_F(Queries, OverlapSeesObjectsMovedSinceTheLastStep) {
    GameObject* crate = box("Crate", {50, 0, 0});
    steps(1);
    // No step runs between this move and the query, so the query itself has to take up the new
    // position. Disabling the collider below must show at once in the same way.
    crate->transform().setPosition({0, 0, 0});
    EXPECT_THAT(names(Physics::overlapSphere({0, 0, 0}, 1)), UnorderedElementsAre("Crate"));
    crate->getComponent<Collider>()->setEnabled(false);
    EXPECT_TRUE(Physics::overlapSphere({0, 0, 0}, 1).empty());
}

TEST_F(Queries, RaycastReportsTheNearestHit) {
    box("Near", {0, 0, 5}, {2, 2, 2});
    box("Behind", {0, 0, 10}, {2, 2, 2});
    // A trigger in front of Near, with its face at z 1.9. The last argument of raycast decides
    // whether it counts.
    box("Glass", {0, 0, 2}, {2, 2, 0.2f}, false, true);
    RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, hit, false));
    EXPECT_EQ(hit.collider->gameObject().name(), "Near");
    // Near is centred at z 5 and 2 deep, so its face is at 4. The normal points back toward the
    // ray's origin, hence -1.
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.point.z, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-3f);
    ASSERT_TRUE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 100, hit, true));
    EXPECT_EQ(hit.collider->gameObject().name(), "Glass");
    // With Glass left out the first face is at 4, beyond the ray's length of 3.5.
    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 0, 1}, 3.5f, hit, false));  // too short
    EXPECT_FALSE(Physics::raycast({0, 0, 0}, {0, 1, 0}, 100, hit));         // nothing up there
    auto all = Physics::raycastAll({0, 0, 0}, {0, 0, 1}, 100, true);
    ASSERT_EQ(all.size(), 3u);
    // The hits come nearest first: Glass at 1.9, Near at 4, Behind at 9.
    EXPECT_EQ(all[2].collider->gameObject().name(), "Behind");
}

TEST_F(Queries, RaycastHitsMeshesAndBodyParts) {
    GameObject* floor = eng().createObject("Floor");
    floor->addComponent<MeshCollider>()->mesh = "plane";
    floor->getComponent<MeshCollider>()->refresh();
    GameObject* car = eng().createObject("Car");
    car->transform().setPosition({0, 3, 0});
    car->addComponent<Rigidbody>()->isKinematic = true;
    GameObject* roof = eng().createObject("Roof", &car->transform());
    roof->transform().setLocalPosition({0, 1, 0});
    roof->addComponent<BoxCollider>();
    GameObject* bumper = eng().createObject("Bumper", &car->transform());
    bumper->transform().setLocalPosition({2, 0, 0});
    bumper->addComponent<BoxCollider>();
    RaycastHit hit;
    // Bumper's world position is (2, 3, 0), straight under this ray, while Roof is centred at x 0.
    // The hit names the child that holds the collider, but the body is the one on the parent Car.
    ASSERT_TRUE(Physics::raycast({2, 10, 0}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.collider->gameObject().name(), "Bumper");
    EXPECT_EQ(hit.rigidbody, car->getComponent<Rigidbody>());
    // At x 4, z 4 the ray passes both parts of the car and meets the plane at height 0, 10 below
    // its start.
    ASSERT_TRUE(Physics::raycast({4, 10, 4}, {0, -1, 0}, 20, hit));
    EXPECT_EQ(hit.collider->gameObject().name(), "Floor");
    EXPECT_NEAR(hit.distance, 10.0f, 1e-3f);
}

TEST_F(Queries, UnknownMeshIsReportedWithItsPlace) {
    LogCapture log;
    GameObject* g = eng().createObject("Statue");
    auto* m = g->addComponent<MeshCollider>();
    // An unknown name leaves the component on its object but without a shape, so the overlap
    // around the origin finds nothing.
    m->setMesh("teapot");
    EXPECT_TRUE(log.contains("object 'Statue', component MeshCollider, field 'mesh': unknown mesh 'teapot'; the collider has no shape"));
    EXPECT_TRUE(Physics::overlapSphere({0, 0, 0}, 2).empty());
}
