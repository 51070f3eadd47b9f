/*
 * Checks when the engine calls a behaviour's callbacks, and when objects, components and
 * references to them come and go. Recorders append "label:kind" entries to one shared list,
 * events(); a test sets up objects, drives the engine with frames() or seconds() or calls it
 * directly, and looks at the list or at what still resolves. Setting up leaves entries of its own,
 * so a test that compares the whole list clears it first or expects those too. The scene tests
 * write small JSON scenes into the assets folder and switch between them.
 */
#include <gmock/gmock.h>

#include "TestSupport.h"
#include "platform/Log.h"
#include "platform/TestBehaviours.h"

using namespace engine;
using testing::ElementsAre;
using testing_support::events;
using testing_support::Recorder;

namespace {
class Lifecycle : public testing_support::EngineTest {
protected:
    void SetUp() override {
        // The list outlives the engine, so entries of an earlier test have to go before this one
        // starts.
        events().clear();
        startEngine();
    }
    // Only the events of one kind ("start", "update"...), in order.
    std::vector<std::string> only(const std::string& kind) {
        // An entry matches when it ends in the kind with a colon right before it: "a:start" fits
        // "start", "a:restart" would not. The size test comes first, as it keeps the index sums
        // from going below zero.
        std::vector<std::string> out;
        for (auto& e : events())
            if (e.size() > kind.size() && e.compare(e.size() - kind.size(), kind.size(), kind) == 0 &&
                e[e.size() - kind.size() - 1] == ':')
                out.push_back(e);
        return out;
    }
    // The label is set after addComponent, so on an active object awake and enable are recorded
    // under the default "r" and only later callbacks under the given label.
    Recorder* spawn(const std::string& label, Transform* parent = nullptr, bool early = false) {
        GameObject* g = eng().createObject(label, parent);
        Recorder* r = early ? g->addComponent<testing_support::EarlyRecorder>() : g->addComponent<Recorder>();
        r->label = label;
        return r;
    }
};
}  // namespace

TEST_F(Lifecycle, CallbacksRunInTheirOrderAcrossFrames) {
    GameObject* g = eng().createObject("a");
    g->addComponent<Recorder>()->label = "a";  // awake/enable ran with the default label
    events().clear();
    frames(1);
    // One frame: start, then fixed steps (none or some), update, late.
    ASSERT_GE(events().size(), 3u);
    EXPECT_EQ(events().front(), "a:start");
    EXPECT_EQ(only("update").size(), 1u);
    EXPECT_EQ(events().back(), "a:late");
    frames(1);
    EXPECT_EQ(only("start").size(), 1u);  // start runs once
    EXPECT_EQ(only("update").size(), 2u);
}

TEST_F(Lifecycle, AwakeAndEnableRunInsideAddComponent) {
    GameObject* g = eng().createObject("a");
    g->addComponent<Recorder>();
    EXPECT_THAT(events(), ElementsAre("r:awake", "r:enable"));
}

TEST_F(Lifecycle, ExecutionOrderDecidesStartAndUpdateOrder) {
    // The early one is created second yet comes first; the two of equal order keep the order they
    // were created in.
    spawn("late1");
    spawn("early", nullptr, /*early=*/true);
    spawn("late2");
    frames(1);
    EXPECT_THAT(only("start"), ElementsAre("early:start", "late1:start", "late2:start"));
    EXPECT_THAT(only("update"), ElementsAre("early:update", "late1:update", "late2:update"));
}

namespace {
// Creates another recorder during its own update, once.
class Spawner : public Behaviour {
    VT_COMPONENT(Spawner)
    bool done = false;
    void update() override {
        if (done) return;
        // Set before the child is made; without the flag each further update would add another
        // child.
        done = true;
        auto* r = Engine::current().createObject("child")->addComponent<Recorder>();
        r->label = "child";
        testing_support::record("spawned");
    }
};
}  // namespace
VT_REGISTER(Spawner, 0) {}

TEST_F(Lifecycle, ObjectsCreatedDuringAFrameStartAtTheNextFrame) {
    // The first frame runs the Spawner's update, which makes the child. The Spawner records
    // neither start nor update, so the zeros below speak of the child alone.
    eng().createObject("s")->addComponent<Spawner>();
    frames(1);
    EXPECT_EQ(only("start").size(), 0u);  // the child has not started in the frame that made it
    EXPECT_EQ(only("update").size(), 0u);
    frames(1);
    EXPECT_THAT(only("start"), ElementsAre("child:start"));
    EXPECT_THAT(only("update"), ElementsAre("child:update"));
}

TEST_F(Lifecycle, ActivationCascadesThroughTheHierarchy) {
    Recorder* root = spawn("root");
    Recorder* kid = spawn("kid", &root->transform());
    Recorder* grandkid = spawn("grandkid", &kid->transform());
    grandkid->gameObject().setActive(false);
    events().clear();

    // The callbacks run inside setActive, parent before child. grandkid is already off by its own
    // switch, so nothing changes for it and it records nothing.
    root->gameObject().setActive(false);
    EXPECT_THAT(events(), ElementsAre("root:disable", "kid:disable"));
    EXPECT_FALSE(kid->gameObject().activeInHierarchy());
    EXPECT_TRUE(kid->gameObject().activeSelf());

    events().clear();
    root->gameObject().setActive(true);
    EXPECT_THAT(events(), ElementsAre("root:enable", "kid:enable"));  // grandkid stays inactive by itself
    EXPECT_FALSE(grandkid->gameObject().activeInHierarchy());
}

TEST_F(Lifecycle, AwakeWaitsUntilTheObjectIsFirstActive) {
    GameObject* g = eng().createObject("g");
    // Switched off before the component is added, or addComponent would run awake at once.
    g->setActive(false);
    auto* r = g->addComponent<Recorder>();
    EXPECT_TRUE(events().empty());
    frames(2);
    EXPECT_TRUE(events().empty());
    g->setActive(true);
    EXPECT_THAT(events(), ElementsAre("r:awake", "r:enable"));
    events().clear();
    g->setActive(false);
    g->setActive(true);
    EXPECT_THAT(events(), ElementsAre("r:disable", "r:enable"));  // awake only once
    (void)r;
}

TEST_F(Lifecycle, DisabledBehaviourSkipsUpdatesAndStartWaitsForEnable) {
    Recorder* r = spawn("r");
    // awake and enable have run by now, but start has not; it stays due while the behaviour is off
    // and comes in the first frame after enabling.
    r->setEnabled(false);
    frames(2);
    EXPECT_TRUE(only("update").empty());
    EXPECT_TRUE(only("start").empty());
    r->setEnabled(true);
    frames(1);
    EXPECT_THAT(only("start"), ElementsAre("r:start"));
    EXPECT_THAT(only("update"), ElementsAre("r:update"));
}

TEST_F(Lifecycle, DestructionHappensAtTheEndOfTheFrame) {
    Recorder* a = spawn("a");
    Recorder* kid = spawn("kid", &a->transform());
    Ref<Recorder> ra = a, rk = kid;
    frames(1);
    events().clear();
    // Only marks the object: isDestroyed() is true at once, while the Ref still resolves until the
    // frame ends. The child goes with its parent, though only the parent is named.
    eng().destroy(&a->gameObject());
    EXPECT_TRUE(ra);  // still there for the rest of the frame
    EXPECT_TRUE(a->gameObject().isDestroyed());
    frames(1);
    EXPECT_FALSE(ra);
    EXPECT_FALSE(rk);
    // The frame still updated them, then disable callbacks ran before destroy callbacks.
    auto& ev = events();
    auto pos = [&](const std::string& s) { return std::find(ev.begin(), ev.end(), s) - ev.begin(); };
    EXPECT_LT(pos("a:update"), pos("a:disable"));
    EXPECT_LT(pos("a:disable"), pos("a:destroy"));
    EXPECT_LT(pos("kid:disable"), pos("kid:destroy"));
}

TEST_F(Lifecycle, DelayedDestructionCountsGameTime) {
    Recorder* a = spawn("a");
    Ref<Recorder> ra = a;
    // Due after 1.0 s of game time: 0.9 s pass, the 5 s at time scale 0 add nothing, and 0.2 s
    // more make 1.1 s, past the mark.
    eng().destroy(&a->gameObject(), 1.0f);
    seconds(0.9);
    EXPECT_TRUE(ra);
    Time::setTimeScale(0);
    seconds(5);
    EXPECT_TRUE(ra);
    Time::setTimeScale(1);
    seconds(0.2);
    EXPECT_FALSE(ra);
}

TEST_F(Lifecycle, StaleReferencesReadEmptyAndNeverPointElsewhere) {
    Recorder* a = spawn("a");
    Ref<Recorder> old = a;
    Ref<GameObject> oldObj = &a->gameObject();
    eng().destroyImmediate(&a->gameObject());
    Recorder* b = spawn("b");  // likely reuses the freed slots
    EXPECT_FALSE(old);
    EXPECT_FALSE(oldObj);
    // get() on an empty Ref gives null, where dereferencing it stops a build with assertions.
    EXPECT_EQ(old.get(), nullptr);
    EXPECT_NE(Ref<Recorder>(b).get(), nullptr);
}

// Named so that gtest runs it before the other tests, while only one thread runs.
using LifecycleDeathTest = Lifecycle;
TEST_F(LifecycleDeathTest, DereferencingAnEmptyRefStopsTheProgram) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check is compiled out where assertions are (NDEBUG); the sanitized Debug suite runs it";
#else
    // In this style the child process starts the test program anew and runs this test up to the
    // death statement, rather than just forking in mid-run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Ref<Recorder> never;
    Ref<Recorder> stale = spawn("a");
    Ref<GameObject> staleObj = &stale->gameObject();
    eng().destroyImmediate(&stale->gameObject());
    EXPECT_DEATH((void)*never, "dereferenced an empty Ref");
    EXPECT_DEATH((void)*stale, "dereferenced an empty Ref");
    EXPECT_DEATH((void)*staleObj, "dereferenced an empty Ref");
#endif
}

TEST_F(Lifecycle, ComponentsCanBeRemovedAtRunTime) {
    Recorder* a = spawn("a");
    // Kept apart from a, which must not be used once the frame has removed the component; the
    // object itself stays.
    GameObject& g = a->gameObject();
    eng().destroy(a);
    EXPECT_EQ(g.getComponent<Recorder>(), nullptr);  // gone from look-ups at once
    frames(1);
    EXPECT_THAT(events(), testing::Contains("a:destroy"));
    EXPECT_EQ(g.components().size(), 1u);  // only the transform
}

TEST_F(Lifecycle, ComponentLookUpsCoverSelfParentsAndChildren) {
    Recorder* root = spawn("root");
    GameObject* mid = eng().createObject("mid", &root->transform());
    GameObject* leaf = eng().createObject("leaf", &mid->transform());
    Recorder* kid = spawn("kid", &leaf->transform());
    // Recorders sit only on root and kid. The search upward starts at the object itself: leaf and
    // mid have none, so root answers, while kid finds its own.
    EXPECT_EQ(leaf->getComponentInParent<Recorder>(), root);
    EXPECT_EQ(kid->gameObject().getComponentInParent<Recorder>(), kid);
    EXPECT_EQ(mid->getComponentInChildren<Recorder>(), kid);
    kid->gameObject().setActive(false);
    // Inactive objects are passed over unless true is given.
    EXPECT_EQ(mid->getComponentInChildren<Recorder>(), nullptr);
    EXPECT_EQ(mid->getComponentInChildren<Recorder>(true), kid);
    EXPECT_EQ(root->gameObject().getComponentsInChildren<Recorder>(true).size(), 2u);
}

TEST_F(Lifecycle, ApplicationPauseReachesLiveBehaviours) {
    spawn("a");
    Recorder* b = spawn("b");
    b->gameObject().setActive(false);
    events().clear();
    eng().setApplicationPaused(true);
    eng().setApplicationPaused(false);
    EXPECT_THAT(events(), ElementsAre("a:paused", "a:resumed"));
}

TEST_F(Lifecycle, KeptObjectsSurviveSceneSwitches) {
    assets_.write("scenes.json", R"({"scenes":[{"name":"One","file":"one.json"},{"name":"Two","file":"two.json"}]})");
    assets_.write("one.json", R"({"objects":[{"name":"A","components":[{"type":"Recorder","fields":{"label":"A"}}]}]})");
    assets_.write("two.json", R"({"objects":[{"name":"B","components":[{"type":"Recorder","fields":{"label":"B"}}]}]})");
    ASSERT_TRUE(eng().scenes().loadSceneList());
    ASSERT_TRUE(eng().scenes().openScene("One"));
    Recorder* keeper = spawn("keeper");
    eng().dontDestroyOnLoad(&keeper->gameObject());
    Ref<Recorder> k = keeper;
    Ref<GameObject> a = eng().find("A");
    ASSERT_TRUE(a);
    eng().loadScene("Two");
    EXPECT_TRUE(a);  // the switch happens at the end of the frame
    frames(1);
    EXPECT_FALSE(a);
    EXPECT_TRUE(k);
    EXPECT_EQ(eng().activeSceneName(), "Two");
    EXPECT_NE(eng().find("B"), nullptr);
    EXPECT_EQ(eng().find("A"), nullptr);
}

namespace {
// Turns itself off and on again inside awake(): that onEnable is its only one.
class SelfToggler : public Recorder {
    VT_COMPONENT(SelfToggler)
    void awake() override {
        Recorder::awake();
        // This runs before the engine's own enabling after awake. Turning the behaviour on here
        // already calls onEnable, so the enabling that follows must not call it again.
        setEnabled(false);
        setEnabled(true);
    }
};

// Destroys its victim at once from its own onDestroy.
class RootWrecker : public Behaviour {
    VT_COMPONENT(RootWrecker)
    Ref<GameObject> victim;
    void onDestroy() override {
        testing_support::record("wrecker:destroy");
        // A victim already gone reads as null and is left alone.
        if (GameObject* v = victim.get()) Engine::current().destroyImmediate(v);
    }
};
}  // namespace
VT_REGISTER(SelfToggler, 0) { c.base<Recorder>(); }
// Registering the field lets scene JSON fill the Ref: "victim":"V" makes it point to the object
// named V.
VT_REGISTER(RootWrecker, 0) { c.field("victim", &RootWrecker::victim); }

TEST_F(Lifecycle, AwakeThatTogglesItsBehaviourLeavesOneEnable) {
    GameObject* added = eng().createObject("added");
    added->addComponent<SelfToggler>()->label = "added";
    GameObject* activated = eng().createObject("activated");
    activated->setActive(false);
    activated->addComponent<SelfToggler>()->label = "activated";
    activated->setActive(true);
    // The one added to an active object wakes inside addComponent, before its label is set.
    EXPECT_THAT(only("awake"), ElementsAre("r:awake", "activated:awake"));
    EXPECT_THAT(only("enable"), ElementsAre("r:enable", "activated:enable"));
}

// A root's callbacks may destroy another root at once while roots are being
// destroyed in turn: by a scene switch and by the engine's own end.
TEST_F(Lifecycle, RootsDestroyedByAnotherRootDuringTearDownGoOnce) {
    assets_.write("scenes.json", R"({"scenes":[{"name":"One","file":"one.json"},{"name":"Two","file":"two.json"}]})");
    // W stands before V and is destroyed first, so V goes while the roots are still being worked
    // through. Both scenes hold the same pair, so the engine's end meets the same case after the
    // switch.
    const char* wrecked = R"({"objects":[
        {"name":"W","components":[{"type":"RootWrecker","fields":{"victim":"V"}}]},
        {"name":"V","components":[{"type":"Recorder","fields":{"label":"V"}}]}]})";
    assets_.write("one.json", wrecked);
    assets_.write("two.json", wrecked);
    ASSERT_TRUE(eng().scenes().loadSceneList());
    ASSERT_TRUE(eng().scenes().openScene("One"));
    events().clear();
    eng().loadScene("Two");
    frames(1);
    EXPECT_EQ(eng().activeSceneName(), "Two");
    // V is destroyed inside W's onDestroy; when its own turn comes it must be passed over, or
    // V:destroy would appear twice.
    EXPECT_THAT(only("destroy"), ElementsAre("wrecker:destroy", "V:destroy"));
    EXPECT_NE(eng().find("W"), nullptr);
    EXPECT_NE(eng().find("V"), nullptr);
    events().clear();
    // Ends the engine, so eng() must not be used from here on; the list of events lives outside it
    // and can still be read.
    engine_.reset();
    EXPECT_THAT(only("destroy"), ElementsAre("wrecker:destroy", "V:destroy"));
}
