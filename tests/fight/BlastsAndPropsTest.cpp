// Explosion pushes, self-removing blasts and props that break loose.
#include "FightSupport.h"
#include "combat/DestroyBlastEnemies.h"
#include "combat/ExplosionForce.h"
#include "platform/physics/Rigidbody.h"

using namespace engine;

namespace {

// Objects are spawned from JSON descriptions, then physics is advanced with steps() or game time
// with runSeconds(), and the tests look at velocities, positions or whether an object still
// exists. Objects expected to remove themselves are held in a Ref, which turns false once its
// object is gone, where a raw pointer would dangle.
class FightBlasts : public fight_test::FightTest {
protected:
    // Gravity is off on the optional body, so a crate nobody pushes keeps a velocity of exactly 0.
    // Without a body the crate is only a collider that nothing can set moving.
    GameObject* crate(const char* name, Vec3 pos, bool body, const char* tag = "Untagged") {
        nlohmann::json comps = {{{"type", "BoxCollider"}}};
        if (body) comps.push_back({{"type", "Rigidbody"}, {"fields", {{"useGravity", false}}}});
        return spawn({{"name", name}, {"tag", tag}, {"position", {pos.x, pos.y, pos.z}}, {"components", comps}});
    }
};

}  // namespace

TEST_F(FightBlasts, ExplosionPushesBodiesInRangeOnceAndRemovesItself) {
    // The radius is 5: Near at 2 is inside it and Far at 9 outside. Wall at 2 is in range as well
    // but has no body to push.
    GameObject* near = crate("Near", {2, 0, 0}, true);
    GameObject* far = crate("Far", {9, 0, 0}, true);
    GameObject* wall = crate("Wall", {0, 0, 2}, false);
    GameObject* boom = spawn({{"name", "Boom"}, {"components", {{{"type", "ExplosionForce"}, {"fields", {{"radius", 5}, {"power", 400}}}}}}});
    Ref<GameObject> boomRef = boom;
    steps(3);
    Vec3 v = near->getComponent<Rigidbody>()->velocity();
    EXPECT_GT(v.x, 0.1f);  // away from the blast
    EXPECT_GT(v.y, 0.0f);  // the upward modifier lifts it
    EXPECT_EQ(far->getComponent<Rigidbody>()->velocity().x, 0.0f);
    EXPECT_EQ(wall->transform().position().z, 2.0f);

    // A body that comes into range later is not pushed.
    GameObject* late = crate("Late", {-2, 0, 0}, true);
    steps(5);
    EXPECT_EQ(late->getComponent<Rigidbody>()->velocity().x, 0.0f);

    // The 3 + 5 steps above already count toward the blast's life, so it must still exist 4.8 s
    // after them and be gone 0.3 s later.
    eng().runSeconds(4.8);
    EXPECT_TRUE(boomRef);
    eng().runSeconds(0.3);
    EXPECT_FALSE(boomRef);
}

TEST_F(FightBlasts, EmptyExplosionAndBlastEffectsRemoveThemselves) {
    Ref<GameObject> boom = spawn({{"name", "Boom"}, {"components", {{{"type", "ExplosionForce"}}}}});
    Ref<GameObject> blast = spawn({{"name", "Blast"}, {"components", {{{"type", "DestroyBlastEnemies"}}}}});
    // The checks bracket both lifetimes: the blast lives at 1.45 s and is gone at 1.55 s, while
    // the explosion outlasts it and is gone by 5.05 s.
    eng().runSeconds(1.45);
    EXPECT_TRUE(blast);
    eng().runSeconds(0.1);
    EXPECT_FALSE(blast);
    EXPECT_TRUE(boom);
    eng().runSeconds(3.5);
    EXPECT_FALSE(boom);

    Ref<GameObject> now = spawn({{"name", "Blast"}, {"components", {{{"type", "DestroyBlastEnemies"}}}}});
    // Calling Destroy() by hand ends the effect after one frame instead of after its usual 1.5 s
    // or so.
    now->getComponent<DestroyBlastEnemies>()->Destroy();
    frames(1);
    EXPECT_FALSE(now);
}

TEST_F(FightBlasts, TaggedPropsFallWhenTheyTouchTheTriggerAndGoFiveSecondsLater) {
    crate("Floor", {0, -1, 0}, false);
    Ref<GameObject> lamp = crate("Lamp", {0, 2, 0}, false, "Props");
    Ref<GameObject> bench = crate("Bench", {3, 2, 0}, false);
    // The robot's prop feeler: a trigger that moves with a body.
    GameObject* feeler = spawn({{"name", "Feeler"}, {"position", {-10, 2, 0}},
                                {"components",
                                 {{{"type", "SphereCollider"}, {"fields", {{"radius", 0.5}, {"isTrigger", true}}}},
                                  {{"type", "Rigidbody"}, {"fields", {{"isKinematic", true}}}},
                                  {{"type", "PropsFallControl"}}}}});
    steps(2);
    // The lamp has no body until it is touched, so the one found later was added by the touch.
    EXPECT_FALSE(lamp->getComponent<Rigidbody>());
    for (float x : {0.0f, 3.0f}) {
        feeler->transform().setPosition({x, 2, 0});
        steps(2);
    }
    ASSERT_TRUE(lamp);
    EXPECT_TRUE(lamp->getComponent<Rigidbody>());
    EXPECT_FALSE(bench->getComponent<Rigidbody>());
    feeler->transform().setPosition({-10, 2, 0});
    eng().runSeconds(1);
    EXPECT_LT(lamp->transform().position().y, 1.0f);  // it falls
    // With the second above this makes 5.1 s since the fall began, just past the five seconds. The
    // bench was touched too but lacks the tag, so it stays.
    eng().runSeconds(4.1);
    EXPECT_FALSE(lamp);
    EXPECT_TRUE(bench);
}
