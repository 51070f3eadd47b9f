// Object layers: the table read from data, and which colliders meet.
#include <gmock/gmock.h>

#include "platform/Layers.h"
#include "platform/Log.h"
#include "platform/physics/PhysicsTestSupport.h"

using namespace engine;
using namespace physics_test;
using testing::HasSubstr;

namespace {

// Parses a table from inline text. The file name is only a label for messages. Without an errors
// list the messages go to a local one and are dropped, so tests of broken data have to pass their
// own.
LayerTable table(const char* text, std::vector<std::string>* errors = nullptr) {
    std::vector<std::string> e;
    LayerTable t = LayerTable::parse(nlohmann::json::parse(text), "layers.json", errors ? *errors : e);
    return t;
}

class Layers : public PhysicsTest {
protected:
    void SetUp() override {
        // The base class has to run first, because the next line already uses the engine.
        PhysicsTest::SetUp();
        // Layers are numbered by their place in the list: Default 0, Seeker 1, Quarry 2. A seeker
        // meets quarries and nothing else, while Default and Quarry meet each other and
        // themselves.
        eng().scenes().setLayers(table(R"({"layers": ["Default", "Seeker", "Quarry"], "pairsOnlyWith": {"Seeker": ["Quarry"]}})"));
    }
};

}  // namespace

TEST(LayerTableData, PairsOnlyWithWorksBothWaysAndLeavesTheRestMeeting) {
    LayerTable t = table(R"({"layers": ["Default", "Sensor", "Player", "Shot"], "pairsOnlyWith": {"Sensor": ["Player"]}})");
    EXPECT_EQ(t.index("Player"), 2);
    EXPECT_TRUE(t.pairs(1, 2));
    // The data restricts only Sensor, yet the answer has to be the same whichever of the two
    // layers is named first.
    EXPECT_TRUE(t.pairs(2, 1));
    EXPECT_FALSE(t.pairs(1, 0));
    EXPECT_FALSE(t.pairs(0, 1));
    // Sensor is not in its own list, so two sensors do not meet.
    EXPECT_FALSE(t.pairs(1, 1));
    EXPECT_FALSE(t.pairs(3, 1));
    EXPECT_TRUE(t.pairs(0, 3));
    // Being listed as a partner does not restrict Player, which still meets itself and the other
    // unrestricted layers.
    EXPECT_TRUE(t.pairs(2, 2));
    EXPECT_TRUE(t.pairs(31, 0));  // unnamed layers meet everything but the restricted one
    EXPECT_FALSE(t.pairs(31, 1));
    // No file: one layer that meets everything.
    LayerTable none;
    EXPECT_EQ(none.index("Default"), 0);
    EXPECT_TRUE(none.pairs(0, 0));
    EXPECT_TRUE(none.pairs(5, 9));
}

TEST(LayerTableData, BrokenEntriesAreNamedAndTheRestIsKept) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"layers": ["Default", "A", "A"]})", "layer name \"A\" is used twice"},
        {R"({"layers": ["Default", ""]})", "layer 1 needs a name"},
        {R"({"layers": []})", "\"layers\" must list 1 to 32 names"},
        {R"({"layers": ["Default"], "pairsOnlyWith": {"Nope": ["Default"]}})", "unknown layer \"Nope\""},
        {R"({"layers": ["Default", "A"], "pairsOnlyWith": {"A": ["B"]}})", "\"A\": unknown layer \"B\""},
        {R"({"layers": ["Default"], "colours": 1})", "unknown key \"colours\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> errors;
        LayerTable t = table(c.text, &errors);
        // Exactly one message per row: a broken entry must not set off further errors.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_THAT(errors[0], HasSubstr("layers.json"));
        EXPECT_THAT(errors[0], HasSubstr(c.error));
        // This holds even for the row with an empty list, where the table still has Default as
        // layer 0.
        EXPECT_EQ(t.index("Default"), 0);
    }
}

TEST_F(Layers, OnlyLayersThatMeetTouch) {
    struct Case {
        const char* name;
        int a, b;  // layers of a kinematic trigger and a dynamic body overlapping it
        int events;
    } cases[] = {
        {"seeker meets quarry", 1, 2, 1},
        {"seeker ignores default", 1, 0, 0},
        {"seeker ignores seeker", 1, 1, 0},
        {"default meets quarry", 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        contactLog().clear();
        GameObject* a = box("A", {0, 0, 0}, {1, 1, 1}, true, true);
        a->getComponent<Rigidbody>()->isKinematic = true;
        // The boxes overlap by half a unit and B has no gravity, so the layers alone decide
        // whether an event comes.
        GameObject* b = box("B", {0, 0.5f, 0}, {1, 1, 1}, true);
        b->getComponent<Rigidbody>()->useGravity = false;
        a->setLayer(c.a);
        b->setLayer(c.b);
        // The layers are set after the colliders exist, so each collider is refreshed before the
        // first step that relies on them.
        a->getComponent<Collider>()->refresh();
        b->getComponent<Collider>()->refresh();
        probe(a);
        steps(3);
        EXPECT_EQ(count("A:tenter:B"), c.events);
        eng().destroyImmediate(a);
        eng().destroyImmediate(b);
        steps(1);
    }
}

TEST_F(Layers, BodiesAndCharactersPassThroughWhatTheirLayerDoesNotMeet) {
    ground();
    GameObject* wall = box("Wall", {0, 1, 2}, {4, 2, 0.2f});
    wall->setLayer(1);  // a seeker: meets only quarries
    wall->getComponent<Collider>()->refresh();
    GameObject* walker = eng().createObject("Walker");
    walker->transform().setPosition({0, 1.1f, 0});
    auto* cc = walker->addComponent<CharacterController>();
    steps(1);
    bool grounded = false;
    // A single call asks for 4 units along z, straight through the wall at z 1.9 to 2.1. The
    // grounded result is required by the call but not checked here.
    PhysicsSystem::get()->moveCharacter(cc, {0, 0, 4}, grounded);
    EXPECT_GT(walker->transform().position().z, 3.0f) << "a Default character walks through a seeker wall";
    walker->setLayer(2);
    cc->refresh();
    // The first move left the walker beyond the wall, so it has to go back to the start before it
    // tries again as a quarry.
    walker->transform().setPosition({0, 1.1f, 0});
    steps(1);
    PhysicsSystem::get()->moveCharacter(cc, {0, 0, 4}, grounded);
    EXPECT_LT(walker->transform().position().z, 2.0f) << "a quarry is stopped by it";
}

TEST_F(Layers, SceneDataNamesALayerOrGivesItsNumber) {
    ASSERT_TRUE(eng().scenes().openSceneData(nlohmann::json::parse(R"({"objects": [
        {"name": "ByName", "layer": "Quarry"}, {"name": "ByNumber", "layer": 7}]})"), "layers"));
    // The name is looked up in the table from SetUp. The number 7 has no name there and is
    // accepted all the same.
    EXPECT_EQ(eng().find("ByName")->layer(), 2);
    EXPECT_EQ(eng().find("ByNumber")->layer(), 7);
    // Each entry is raw JSON put into the text below, which is why the name carries its own
    // quotes. 32 and -1 lie just outside the range 0 to 31, and true is neither a number nor a
    // name.
    for (const char* bad : {R"("Nope")", "32", "-1", "true"}) {
        SCOPED_TRACE(bad);
        // A new capture for each row makes the first line the message about this row's value.
        LogCapture log;
        std::string text = std::string(R"({"objects": [{"name": "X", "layer": )") + bad + "}]}";
        // One bad layer fails the whole load instead of falling back to a default layer.
        EXPECT_FALSE(eng().scenes().openSceneData(nlohmann::json::parse(text), "bad-layer"));
        ASSERT_FALSE(log.lines().empty());
        EXPECT_THAT(log.lines()[0].text, HasSubstr("object 'X': \"layer\" must be 0 to 31 or a layer name"));
        // The input never mentions Quarry, so finding it shows that the message lists the names
        // that are known.
        EXPECT_THAT(log.lines()[0].text, HasSubstr("\"Quarry\""));
    }
}
