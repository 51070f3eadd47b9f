// Scenes and templates as data; copies of templates and live objects.
#include <gmock/gmock.h>

#include "TestSupport.h"
#include "platform/Log.h"
#include "platform/TestBehaviours.h"

using namespace engine;
using testing::HasSubstr;
using testing_support::events;
using testing_support::Recorder;

namespace {
// Gives each test a small project of scenes and templates in its asset folder and an engine
// already started on it, with the scene list loaded but no scene open. "Broken" is listed without
// a file; the tests that need it write scenes/broken.json themselves.
class SceneData : public testing_support::EngineTest {
protected:
    // The event list outlives a single test, so it is emptied first. The files come before the
    // engine start and the list load, which need them in place.
    void SetUp() override {
        events().clear();
        // The position in this list is the build index: Main is 0, Other is 1, Broken is 2.
        // LoadByBuildIndex depends on this order.
        assets_.write("scenes.json", R"({"scenes":[{"name":"Main","file":"scenes/main.json"},
                                                    {"name":"Other","file":"scenes/other.json"},
                                                    {"name":"Broken","file":"scenes/broken.json"}]})");
        // A small robot template: the root links to its own child and to another template.
        assets_.write("templates/robot.json", R"({
            "name": "Robot", "tag": "Player",
            "components": [{"type": "Recorder", "fields": {
                "label": "robot", "link": "./Muzzle", "points": ["Robot/Muzzle", "."], "peer": "./Muzzle",
                "counter": 3}}],
            "children": [
                {"name": "Muzzle", "position": [0, 1, 2],
                 "components": [{"type": "Recorder", "fields": {"label": "muzzle", "link": "@bullet"}}]}
            ]})");
        // Exists so that the muzzle's "@bullet" link has a target outside the robot template.
        assets_.write("templates/bullet.json", R"({"name": "Bullet", "components": [{"type": "Quiet"}]})");
        // Two copies of one template stand side by side, so a link that lands in the wrong copy
        // can be noticed. In the overrides, "Recorder.counter" addresses a component on the copy's
        // root, while "Muzzle:Recorder.label" first walks to a child. The link override replaces
        // the template's "./Muzzle" with an object of the scene.
        assets_.write("scenes/main.json", R"({
            "scene": "Main",
            "settings": {"agentRadius": 0.5},
            "objects": [
                {"name": "World", "children": [{"name": "Spawn", "position": [5, 0, 5]}]},
                {"template": "robot", "name": "Hero", "position": [1, 0, 0], "rotation": [0, 90, 0],
                 "overrides": {"Recorder.counter": 42, "Muzzle:Recorder.label": "heroMuzzle",
                               "Recorder.link": "World/Spawn"}},
                {"template": "robot", "name": "Other"}
            ]})");
        // This scene carries no "scene" key, yet it must become active under the name "Other" from
        // the list.
        assets_.write("scenes/other.json", R"({"objects": [{"name": "Lone"}]})");
        startEngine();
        // A fatal failure here makes the framework skip the test body, so no test runs without a
        // scene list.
        ASSERT_TRUE(eng().scenes().loadSceneList());
    }
    // Keeps error lines only, so a message logged at a lower level does not satisfy the checks
    // made on this text.
    std::string errorsJoined(const LogCapture& log) {
        std::string s;
        for (auto& l : log.lines())
            if (l.level == LogLevel::Error) s += l.text + "\n";
        return s;
    }
};
}  // namespace

TEST_F(SceneData, SceneBuildsObjectsComponentsAndLinks) {
    ASSERT_TRUE(eng().scenes().openScene("Main"));
    GameObject* hero = eng().find("Hero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero->tag(), "Player");
    auto* r = hero->getComponent<Recorder>();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->counter, 42);  // overridden
    EXPECT_EQ(r->link.get(), eng().find("World/Spawn"));  // override links resolve in the scene
    Transform* muzzle = hero->transform().find("Muzzle");
    ASSERT_NE(muzzle, nullptr);
    EXPECT_EQ(muzzle->getComponent<Recorder>()->label, "heroMuzzle");
    // Links inside the template point inside this copy, not into the template or the other copy.
    EXPECT_EQ(r->peer.get(), muzzle->getComponent<Recorder>());
    // The template wrote these as "Robot/Muzzle" and ".". The first starts with the template's own
    // root name and must still resolve although this copy is called Hero; the second means the
    // root itself. The size is asserted first because the next lines index the vector.
    ASSERT_EQ(r->points.size(), 2u);
    EXPECT_EQ(r->points[0].get(), muzzle);
    EXPECT_EQ(r->points[1].get(), &hero->transform());
    // Links to other templates are kept.
    GameObject* bulletTpl = eng().scenes().loadTemplate("bullet");
    // Comparing pointers also requires that loading a template by name again yields the same
    // object, not a second one.
    EXPECT_EQ(muzzle->getComponent<Recorder>()->link.get(), bulletTpl);
    EXPECT_TRUE(bulletTpl->isTemplate());
    EXPECT_FALSE(bulletTpl->activeInHierarchy());
    // Pose of the instance, and the child's local pose from the template.
    EXPECT_NEAR(muzzle->position().x, 3.0f, 1e-4f);  // (1,0,0) + yaw 90 * (0,1,2)
    // Yaw 90 turns the local z of 2 into +X, so x is 1 + 2 = 3. The height of 1 is unchanged by a
    // turn about the vertical axis, and nothing is left for z.
    EXPECT_NEAR(muzzle->position().y, 1.0f, 1e-4f);
    EXPECT_NEAR(muzzle->position().z, 0.0f, 1e-4f);
}

TEST_F(SceneData, InstantiateCopiesRemapInnerLinksAndRunAwakeInsideTheCall) {
    ASSERT_TRUE(eng().scenes().openScene("Main"));
    GameObject* hero = eng().find("Hero");
    // Opening the scene has already recorded events of its own; they must go, because the next
    // check demands an exact list.
    events().clear();
    GameObject* copy = eng().instantiate(*hero, {10, 0, 0}, Quat::identity());
    // The root comes before its child, and each object is enabled right after its own awake. No
    // start appears yet. The label "heroMuzzle" shows that the copy takes the live object's
    // current values, not those of the template file.
    EXPECT_THAT(events(), testing::ElementsAre("robot:awake", "robot:enable", "heroMuzzle:awake", "heroMuzzle:enable"));
    auto* r = copy->getComponent<Recorder>();
    Transform* muzzle = copy->transform().find("Muzzle");
    EXPECT_EQ(r->peer.get(), muzzle->getComponent<Recorder>());
    EXPECT_EQ(r->link.get(), eng().find("World/Spawn"));  // outside link kept
    EXPECT_EQ(r->counter, 42);
    EXPECT_NEAR(copy->transform().position().x, 10.0f, 1e-5f);
    // Copies of a template run their start on the next frame.
    events().clear();
    // A single frame is enough for the start that was still due after the call.
    eng().frame(1.0 / 60);
    EXPECT_THAT(events(), testing::Contains("robot:start"));
}

TEST_F(SceneData, AsyncLoadReportsProgressOverSeveralFrames) {
    ASSERT_TRUE(eng().scenes().openScene("Main"));
    auto op = eng().loadSceneAsync("Other");
    // The first sample is taken before any frame runs, which is why the sequence must begin at
    // exactly 0.
    std::vector<float> progress{op->progress()};
    int frames = 0;
    // The limit of 20 frames turns a load that never ends into a failed assertion below, not a
    // hanging test.
    while (!op->isDone() && frames < 20) {
        eng().frame(1.0 / 60);
        progress.push_back(op->progress());
        ++frames;
        if (!op->isDone()) {
            // The old scene has to stay active for as long as the operation is unfinished; the
            // switch and the end of the operation fall in the same frame.
            EXPECT_EQ(eng().activeSceneName(), "Main");
        }
    }
    ASSERT_TRUE(op->isDone());
    EXPECT_FALSE(op->failed());
    EXPECT_GE(frames, 2);
    // Progress may stand still between two frames but may not go back.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.front(), 0.0f);
    EXPECT_EQ(progress.back(), 1.0f);
    EXPECT_EQ(eng().activeSceneName(), "Other");
    EXPECT_NE(eng().find("Lone"), nullptr);
    EXPECT_EQ(eng().find("Hero"), nullptr);
}

TEST_F(SceneData, LoadByBuildIndex) {
    // The change is checked only after a frame has run. Index 1 is the second entry of
    // scenes.json.
    eng().loadScene(1);
    eng().frame(1.0 / 60);
    EXPECT_EQ(eng().activeSceneName(), "Other");
    EXPECT_EQ(eng().scenes().activeSceneIndex(), 1);
}

// Each case puts its text into scenes/broken.json, tries to open it over the running Main scene,
// and looks for the fault's location in the log. All cases share one engine, so a failed load that
// left something behind would also disturb the cases after it.
TEST_F(SceneData, BrokenDataIsReportedWithItsPlaceAndLoadsNothing) {
    struct Case {
        const char* name;
        std::string scene;
        const char* expect;  // in the error text
    };
    // Locations are written as object names joined from the top down: B inside A is 'A/B', and an
    // object whose name is not a text appears as '?'. Array elements count from 0, so the bad
    // middle number of a position is element 1.
    const Case cases[] = {
        {"unknown type", R"({"objects":[{"name":"A","children":[{"name":"B","components":[{"type":"Nope"}]}]}]})",
         "object 'A/B': unknown component type 'Nope'"},
        {"unknown field", R"({"objects":[{"name":"A","components":[{"type":"Recorder","fields":{"lable":"x"}}]}]})",
         "object 'A', component Recorder, field 'lable': unknown field of Recorder"},
        {"wrong type", R"({"objects":[{"name":"A","components":[{"type":"Recorder","fields":{"counter":"three"}}]}]})",
         "field 'counter': expected an integer, found a text"},
        {"bad vector", R"({"objects":[{"name":"A","position":[1,2]}]})", "object 'A': expected an array of 3 numbers"},
        {"missing link", R"({"objects":[{"name":"A","components":[{"type":"Recorder","fields":{"link":"A/Ghost"}}]}]})",
         "field 'link': link 'A/Ghost' not found"},
        {"link without component",
         R"({"objects":[{"name":"A","components":[{"type":"Recorder","fields":{"peer":"B"}}]},{"name":"B"}]})",
         "object 'B' has no Recorder component"},
        {"missing template", R"({"objects":[{"template":"ghost"}]})", "template 'ghost' could not be loaded"},
        {"typo in a key", R"({"objects":[{"name":"A","chidren":[]}]})", "object 'A': unknown key \"chidren\""},
        {"not json", "{\"objects\": [\n  {\"name\": \"A\",}\n]}", "not valid JSON at line 2"},
        {"integer beyond 32 bits", R"({"objects":[{"name":"A","components":[{"type":"Recorder","fields":{"counter":18446744073709551615}}]}]})",
         "field 'counter': integer out of the 32-bit range"},
        {"number beyond a float", R"({"objects":[{"name":"A","components":[{"type":"Recorder","fields":{"speed":1e300}}]}]})",
         "field 'speed': number out of the range of a float"},
        {"position beyond a float", R"({"objects":[{"name":"A","position":[0,-1e39,0]}]})",
         "object 'A': element 1 is out of the range of a float"},
        {"name that is no text", R"({"objects":[{"name":5,"children":[{"name":"B"}]}]})",
         "object '?': \"name\" must be a text, found an integer"},
        {"number beyond a double", R"({"objects":[{"name":"A","position":[1e400,0,0]}]})",
         "not valid JSON at line 1, column 37: the number 1e400 is out of the range"},
        {"template that contains itself", R"({"objects":[{"template":"loop_self"}]})",
         "loop_self.json: object 'Self/loop_self': template 'loop_self' contains itself (loop_self -> loop_self)"},
        {"templates that contain each other", R"({"objects":[{"template":"loop_a"}]})",
         "object 'B/loop_a': template 'loop_a' contains itself (loop_a -> loop_b -> loop_a)"},
        {"templates nested too deep", R"({"objects":[{"template":"chain0"}]})",
         "templates nested more than 16 deep (chain0 -> chain1 -> "},
        {"objects nested too deep", R"({"objects":[{"name":"Top","children":[{"template":"tower"}]}]})",
         "object 'Top/tower': objects nested more than 64 deep"},
        {"json nested too deep", R"({"objects":[)" + std::string(20000, '[') + std::string(20000, ']') + "]}",
         "nested more than 128 deep"},
    };
    // Templates that would make the loader recurse without end.
    assets_.write("templates/loop_self.json", R"({"name": "Self", "children": [{"template": "loop_self"}]})");
    // This pair closes a loop through two files. Starting at loop_a, the repeat is met inside
    // object B, hence the path 'B/loop_a' and the chain loop_a -> loop_b -> loop_a.
    assets_.write("templates/loop_a.json", R"({"name": "A", "children": [{"template": "loop_b"}]})");
    assets_.write("templates/loop_b.json", R"({"name": "B", "children": [{"template": "loop_a"}]})");
    // Builds chain0 to chain19, each containing the next. The last one names chain20, which has no
    // file, but the limit of 16 is reached long before that, so the nesting error is what gets
    // reported.
    for (int i = 0; i < 20; ++i)
        assets_.write("templates/chain" + std::to_string(i) + ".json",
                      R"({"name": "C", "children": [{"template": "chain)" + std::to_string(i + 1) + R"("}]})");
    // 64 levels: a scene can hold it only at its top.
    std::string tower = R"({"name": "L"})";
    // One level to begin with and 63 wrappings make 64. Placed under "Top" the deepest object
    // would be at level 65, one more than allowed.
    for (int i = 1; i < 64; ++i) tower = R"({"name": "L", "children": [)" + tower + "]}";
    assets_.write("templates/tower.json", tower);
    // Loading it ahead of the loop also keeps it from changing the object count while a case is
    // being measured.
    ASSERT_NE(eng().scenes().loadTemplate("tower"), nullptr);  // sound, and kept for the run
    ASSERT_TRUE(eng().scenes().openScene("Main"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        assets_.write("scenes/broken.json", c.scene);
        // A new capture for each case, so an error from an earlier case cannot satisfy this one.
        LogCapture log;
        size_t before = eng().objects().count();
        EXPECT_FALSE(eng().scenes().openScene("Broken"));
        EXPECT_THAT(errorsJoined(log), HasSubstr(c.expect));
        // The scene file must be named even when the fault sits in a template that it uses.
        EXPECT_THAT(errorsJoined(log), HasSubstr("broken.json"));
        EXPECT_EQ(eng().activeSceneName(), "Main");  // the running scene stays
        EXPECT_EQ(eng().objects().count(), before);       // nothing half-loaded
        EXPECT_NE(eng().find("Hero"), nullptr);
    }
}

TEST_F(SceneData, FailedAsyncLoadEndsTheOperationAndKeepsTheScene) {
    ASSERT_TRUE(eng().scenes().openScene("Main"));
    assets_.write("scenes/broken.json", R"({"objects":[{"name":"A","components":[{"type":"Nope"}]}]})");
    LogCapture log;
    auto op = eng().loadSceneAsync("Broken");
    // The load fails while frames run, so the operation has to reach its end by itself; a caller
    // waiting on isDone would otherwise wait for good.
    eng().runFrames(5);
    EXPECT_TRUE(op->isDone());
    EXPECT_TRUE(op->failed());
    EXPECT_EQ(eng().activeSceneName(), "Main");
    // A name missing from the scene list still yields an operation object, and the failure is read
    // from that object.
    auto missing = eng().loadSceneAsync("NoSuchScene");
    eng().runFrames(2);
    EXPECT_TRUE(missing->failed());
    EXPECT_THAT(missing->error(), HasSubstr("NoSuchScene"));
}

TEST_F(SceneData, AssetNamesCannotLeaveTheAssetsFolder) {
    LogCapture log;
    EXPECT_EQ(eng().scenes().loadTemplate("../../etc/passwd"), nullptr);
    // The error must concern the name itself, so a mere "file not found" would not pass.
    EXPECT_THAT(errorsJoined(log), HasSubstr("not a valid asset name"));
}

TEST_F(SceneData, ButtonStyleCallsConvertTheirArgument) {
    ASSERT_TRUE(eng().scenes().openScene("Main"));
    auto* r = eng().find("Hero")->getComponent<Recorder>();
    int before = r->counter;
    // The method is looked up by its text name. Hero's counter starts at the overridden 42, so
    // adding 5 gives 47.
    EXPECT_TRUE(r->callMethod("Add", Arg::ofInt(5)));
    EXPECT_EQ(r->counter, before + 5);
    LogCapture log;
    // A text cannot stand in for an int: the call reports false and logs the type it wanted.
    EXPECT_FALSE(r->callMethod("Add", Arg::ofString("five")));
    EXPECT_THAT(errorsJoined(log), HasSubstr("takes an int"));
}
