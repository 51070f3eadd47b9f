// Navigation: the mesh from static scenery, agents walking around obstacles,
// enable/disable, stopping, and the scene settings.
#include <gmock/gmock.h>

#include "TestSupport.h"
#include "platform/Log.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/nav/NavigationSystem.h"
#include "platform/physics/BoxCollider.h"

using namespace engine;

namespace {
// Starts the engine afresh for each test. The tests lay out box colliders, build the mesh from
// them, then add agents and run frames or seconds to watch them move.
class Navigation : public testing_support::EngineTest {
protected:
    void SetUp() override { startEngine(); }
    NavigationSystem& nav() { return *eng().system<NavigationSystem>(); }
    // Places a box by its centre, so a floor 1 thick at y = -0.5 has its walking surface at y = 0.
    GameObject* block(const std::string& name, Vec3 pos, Vec3 size) {
        GameObject* g = eng().createObject(name);
        g->transform().setPosition(pos);
        g->addComponent<BoxCollider>()->setSize(size);
        return g;
    }
    // A 40 x 40 floor with a wall across the middle (a gap at z > 8).
    void level() {
        // The wall covers x from -0.5 to 0.5 and z from -20 to 8. The floor also ends at z = -20,
        // which leaves the gap at the other end as the only way across. Both boxes must exist
        // before build(), as the mesh is made from them.
        block("Floor", {0, -0.5f, 0}, {40, 1, 40});
        block("Wall", {0, 1.5f, -6}, {1, 3, 28});
        ASSERT_TRUE(nav().build());
    }
    // Called after level() in these tests, so the mesh is already there when the agent is added
    // and it can be on it at once.
    NavMeshAgent* agent(Vec3 at) {
        GameObject* g = eng().createObject("Agent");
        g->transform().setPosition(at);
        return g->addComponent<NavMeshAgent>();
    }
};
}  // namespace

TEST_F(Navigation, AgentWalksAroundAnObstacleToItsDestination) {
    level();
    NavMeshAgent* a = agent({-5, 0, 0});
    ASSERT_TRUE(a->isOnNavMesh());
    ASSERT_TRUE(a->setDestination({5, 0, 0}));
    frames(1);
    // The straight line is 10 long, and a path touching the wall's corners at (-0.5, 8) and (0.5,
    // 8) is about 19.4. Passing 20 therefore also takes some clearance from the wall.
    EXPECT_GT(a->remainingDistance(), 20.0f);  // the way round the wall's end
    float maxZ = 0;
    // Steps one frame at a time so that a short cut through the wall is caught wherever it
    // happens, not just at the end.
    for (int i = 0; i < 60 * 20; ++i) {
        frames(1);
        maxZ = std::max(maxZ, a->transform().position().z);
        EXPECT_FALSE(std::fabs(a->transform().position().x) < 0.5f && a->transform().position().z < 8) << "through the wall";
    }
    Vec3 p = a->transform().position();
    EXPECT_NEAR(p.x, 5.0f, 0.3f);
    EXPECT_NEAR(p.z, 0.0f, 0.3f);
    EXPECT_GT(maxZ, 8.0f);
    EXPECT_LT(a->remainingDistance(), 0.3f);
    EXPECT_GT(nav().pathLength({-5, 0, 0}, {5, 0, 0}), 20.0f);
}

TEST_F(Navigation, APathRunsFromStartToEndRoundTheWallsEnd) {
    level();
    std::vector<Vec3> corners;
    ASSERT_TRUE(nav().findPath({-5, 0, 0}, {5, 0, 0}, corners));
    ASSERT_GE(corners.size(), 3u);  // at least one turn round the wall
    // The expected point borrows the corner's own y, so only the error on the ground plane counts
    // and a small height offset of the mesh does not matter.
    EXPECT_LT(Vec3::distance(corners.front(), {-5, corners.front().y, 0}), 0.3f);
    EXPECT_LT(Vec3::distance(corners.back(), {5, corners.back().y, 0}), 0.3f);
    float length = 0, maxZ = 0;
    for (size_t i = 1; i < corners.size(); ++i) {
        length += Vec3::distance(corners[i - 1], corners[i]);
        maxZ = std::max(maxZ, corners[i].z);
    }
    EXPECT_NEAR(length, nav().pathLength({-5, 0, 0}, {5, 0, 0}), 1e-3f);
    EXPECT_GT(maxZ, 8.0f);
    // Nowhere to go: no corners.
    EXPECT_FALSE(nav().findPath({-5, 0, 0}, {500, 0, 0}, corners));
    // The vector still held the path found above, so this shows that a failed search clears it.
    EXPECT_TRUE(corners.empty());
}

TEST_F(Navigation, SpeedLimitsTheWalkAndTheAgentFacesItsMotion) {
    level();
    NavMeshAgent* a = agent({-15, 0, -15});
    a->speed = 2;
    // High enough to reach speed 2 in about 0.02 seconds, so two seconds of walking cover nearly 4
    // units, well short of the 20 to the destination.
    a->acceleration = 100;
    a->setDestination({-15, 0, 5});
    seconds(2);
    float walked = a->transform().position().z + 15;
    EXPECT_GT(walked, 3.0f);
    EXPECT_LT(walked, 4.1f);
    EXPECT_GT(a->transform().forward().z, 0.95f);
}

TEST_F(Navigation, DestinationIsIgnoredOffTheMesh) {
    level();
    NavMeshAgent* a = agent({100, 50, 100});
    EXPECT_FALSE(a->isOnNavMesh());
    LogCapture log;
    EXPECT_FALSE(a->setDestination({5, 0, 0}));
    EXPECT_FALSE(a->setDestination({5, 0, 0}));
    // Two refused calls give one line: the complaint is not repeated for the same agent.
    EXPECT_EQ(log.count("NavMeshAgent on 'Agent': a destination was set while the agent is not on the navigation mesh; ignored"), 1);
    seconds(1);
    EXPECT_FLOAT_EQ(a->transform().position().x, 100.0f);
    EXPECT_FALSE(a->hasPath());
}

TEST_F(Navigation, DisablingLeavesTheObjectAndEnablingSnapsItToTheMesh) {
    level();
    NavMeshAgent* a = agent({-10, 0, -10});
    a->setDestination({-10, 0, 10});
    seconds(1);
    a->setEnabled(false);
    EXPECT_FALSE(a->isOnNavMesh());
    Vec3 left = a->transform().position();
    seconds(1);
    EXPECT_EQ(a->transform().position(), left);
    // Moved while disabled, 2.5 above the floor, so that enabling has a height to correct while x
    // and z stay near where they were put.
    a->transform().setPosition({-12, 2.5f, -12});
    a->setEnabled(true);
    EXPECT_TRUE(a->isOnNavMesh());
    EXPECT_NEAR(a->transform().position().y, 0.0f, 0.3f);
    EXPECT_NEAR(a->transform().position().x, -12.0f, 0.3f);
}

TEST_F(Navigation, StoppedAgentHaltsAndResumesItsPath) {
    level();
    NavMeshAgent* a = agent({-15, 0, -15});
    a->setDestination({-15, 0, 15});
    seconds(1);
    a->isStopped = true;
    // Gives the agent time to come to rest before its position is taken as the reference.
    seconds(0.5);
    float z = a->transform().position().z;
    seconds(1);
    EXPECT_NEAR(a->transform().position().z, z, 0.05f);
    a->isStopped = false;
    seconds(1);
    // No new destination was set, so moving on shows that the path outlived the stop.
    EXPECT_GT(a->transform().position().z, z + 1.0f);
}

TEST_F(Navigation, SceneLoadBuildsTheMeshWithTheSceneSettings) {
    LogCapture log;
    ASSERT_TRUE(eng().scenes().openSceneData(nlohmann::json::parse(R"({
        "scene": "Town",
        "settings": {"navAgentRadius": 1.5, "navAgentSlope": "steep"},
        "objects": [
            {"name": "Floor", "position": [0, -0.5, 0], "components": [{"type": "BoxCollider", "fields": {"size": [30, 1, 30]}}]},
            {"name": "Walker", "position": [0, 0, 0], "components": [{"type": "NavMeshAgent", "fields": {"speed": 4}}]}
        ]})"), "Town.json"));
    EXPECT_TRUE(nav().hasMesh());
    EXPECT_FLOAT_EQ(nav().settings().agentRadius, 1.5f);
    EXPECT_FLOAT_EQ(nav().settings().agentSlope, 45.0f);
    EXPECT_EQ(log.count("scene being loaded: settings, 'navAgentSlope': expected a number from 0 to 89, "
                        "found \"steep\"; the default 45 is used"), 1);
    // Agents enabled before the mesh existed are placed once it is built.
    auto* walker = eng().find("Walker")->getComponent<NavMeshAgent>();
    EXPECT_TRUE(walker->isOnNavMesh());
    // The eroded edge keeps the agent's radius from the floor's edge.
    Vec3 p;
    ASSERT_TRUE(nav().nearestPoint({14.9f, 0, 0}, 3, p));
    // The floor ends at x = 15, so a radius of 1.5 puts the mesh's edge near 13.5; the limit of
    // 13.7 leaves 0.2 for the mesh's coarseness.
    EXPECT_LT(p.x, 14.9f - 1.2f);

    // A scene that walks nothing asks for no mesh (a menu over the city); a
    // setting that is not a yes or no is named and a mesh is built.
    struct Case {
        // Raw JSON text pasted into the scene, which is why the string case carries its own
        // quotes.
        const char* setting;
        bool mesh;
        int complaints;
    };
    // The false case runs first, right after a scene that had a mesh, so it also shows that the
    // old mesh does not survive the load.
    for (const Case& c : {Case{"false", false, 0}, Case{"true", true, 0}, Case{"\"no\"", true, 1}}) {
        LogCapture again;
        ASSERT_TRUE(eng().scenes().openSceneData(
            nlohmann::json::parse(std::string(R"({"scene": "Menu", "settings": {"navMesh": )") + c.setting +
                                  R"(}, "objects": [{"name": "Floor", "position": [0, -0.5, 0],
                "components": [{"type": "BoxCollider", "fields": {"size": [30, 1, 30]}}]}]})"),
            "Menu.json"));
        EXPECT_EQ(nav().hasMesh(), c.mesh) << c.setting;
        EXPECT_EQ(again.count("scene being loaded: settings, 'navMesh': expected true or false, found \"no\"; a mesh is "
                              "built"),
                  c.complaints)
            << c.setting;
    }
}
