// A small gameplay arena for the fight tests: the gameplay manager and the
// interface controller, the robot and the enemies from their real templates,
// a ground for the navigation mesh, a main camera with its shake, and the
// robot's skill buttons. Outside services are the local stand-ins.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "FightSupport.h"
#include "core/GameManager.h"
#include "core/Progress.h"
#include "platform/sdk/Analytics.h"
#include "platform/sdk/HostAndroidBridge.h"
#include "platform/sdk/ScreenFader.h"
#include "platform/sdk/TestAdNetwork.h"
#include "platform/sdk/Services.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Slider.h"
#include "services/AdManager.h"
#include "ui/UIManager.h"

namespace fight_test {

using nlohmann::json;

// Builds a small flat battle scene from inline JSON and hands the tests pointers into it. SetUp
// installs local services and then starts the engine; a test next calls openArena, which opens the
// scene and fills gm, ui and robot, and the energy and widget helpers work from then on. The
// pointers lead into the running engine, so a test that restarts it must call openArena again
// before using them. TearDown drops the engine before the services.
class FightArena : public FightTest {
protected:
    // The services go in before FightTest::SetUp starts the engine, so objects created afterwards
    // find them in place. The ad manager's run state is reset without an instance, so it is not
    // tied to one engine and has to be cleared between tests.
    void SetUp() override {
        AdManager::resetRun();
        android = std::make_shared<engine::HostAndroidBridge>();
        engine::Services::setAnalytics(std::make_shared<engine::MemoryAnalytics>());
        engine::Services::setAndroid(android);
        engine::Services::setAds(std::make_shared<engine::TestAdNetwork>());
        engine::Services::setFader(std::make_shared<engine::LocalScreenFader>());
        // No stored level outside 0..30: the manager sets no level up, the
        // tests place what they need.
        progress::setInt(progress::kCurrentLevel, -1);
        FightTest::SetUp();
        // The ad manager lives across loads, as the splash scene makes it.
        eng().createObject("AdManager")->addComponent<AdManager>();
    }
    void TearDown() override {
        // The engine goes first, so that objects being torn down can still reach the services.
        engine_.reset();
        engine::Services::reset();
        AdManager::resetRun();
    }

    // Scene entry for a button with an Icon child. With overlay set it also gets an inactive
    // Cooldown child whose image starts at fill 0; in the arena Stomp and Crouching have one.
    static json button(const char* name, bool overlay = false) {
        json children = json::array({{{"name", "Icon"}}});
        if (overlay)
            children.push_back({{"name", "Cooldown"}, {"active", false},
                                {"components", {{{"type", "Image"}, {"fields", {{"fillMethod", 3}, {"fillAmount", 0}}}}}}});
        return {{"name", name}, {"components", {{{"type", "Image"}}, {{"type", "Button"}}}}, {"children", children}};
    }

    // Opens the arena with the robot at `robotAt` and the extra objects given.
    void openArena(engine::Vec3 robotAt = {0, 0, 0}, json extra = json::array()) {
        json objects = json::array();
        // The box is 1 thick and centred at y -0.5, so its top lies at y 0, the robot's default
        // height. It reaches 60 units from the origin each way, which takes in the spawn points at
        // 50.
        objects.push_back({{"name", "Ground"}, {"position", {0, -0.5, 0}},
                           {"components", {{{"type", "BoxCollider"}, {"fields", {{"size", {120, 1, 120}}}}}}}});
        objects.push_back({{"name", "SpawnPoints"}, {"children", {
            {{"name", "P0"}, {"position", {-50, 0, -50}}}, {{"name", "P1"}, {"position", {50, 0, -50}}},
            {{"name", "P2"}, {"position", {50, 0, 50}}}, {{"name", "P3"}, {"position", {-50, 0, 50}}}}}});
        objects.push_back({{"name", "Canvas"}, {"components", {{{"type", "Canvas"}}}}, {"children", {
            {{"name", "Energy"}, {"components", {{{"type", "Slider"}, {"fields", {{"minValue", 0}, {"maxValue", 20}, {"value", 20}}}}}}},
            {{"name", "TapTap"}, {"active", false}},
            {{"name", "Health"}, {"components", {{{"type", "Slider"}, {"fields", {{"minValue", 0}, {"maxValue", 100}, {"value", 100}}}}}}},
            button("Stomp", true), button("Kick"), button("Whack"), button("Crouching", true),
            button("Transformation"), button("Car")}}});
        // Fields link to objects by scene path, and Robot is named here although its entry comes
        // later in the list. Renaming a linked object means changing its path here too.
        objects.push_back({{"name", "Managers"}, {"components", {
            {{"type", "UIManager"}, {"fields", {{"powerBar", "Canvas/Energy"}, {"taptap", "Canvas/TapTap"}}}},
            {{"type", "GameManager"}, {"fields", {{"playerHealth", 100}, {"spawnPoints", "SpawnPoints"},
                                                  {"HealthSlider", "Canvas/Health"}, {"robotPlayer", "Robot"},
                                                  {"enemies", {"@enemy_light", "@enemy_heavy"}}, {"enemyCounter", 2}}}}}}});
        // The camera stands 12 behind the robot at a fixed height of 8: a robot at {0, 0, 10} puts
        // it at {0, 8, -2}. Its height does not follow robotAt.y.
        objects.push_back({{"name", "Main Camera"}, {"tag", "MainCamera"}, {"position", {robotAt.x, 8, robotAt.z - 12}},
                           {"rotation", {20, 0, 0}},
                           {"components", {{{"type", "Camera"}}, {{"type", "ShakeObject"}}}}});
        // The overrides, keyed by component and field, tie the robot template's controls to the
        // widgets of this canvas.
        objects.push_back({{"template", "robot"}, {"name", "Robot"}, {"position", {robotAt.x, robotAt.y, robotAt.z}},
                           {"overrides", {
                               {"PlayerShootingControls.stompButton", "Canvas/Stomp"},
                               {"PlayerShootingControls.crouchButton", "Canvas/Crouching"},
                               {"PlayerShootingControls.stompIMG", "Canvas/Stomp"},
                               {"PlayerShootingControls.kickIMG", "Canvas/Kick"},
                               {"PlayerShootingControls.whackIMG", "Canvas/Whack"},
                               {"PlayerShootingControls.crouchinhIMG", "Canvas/Crouching"},
                               {"PlayerShootingControls.transformationIMG", "Canvas/Transformation"},
                               {"PlayerShootingControls.carIMG", "Canvas/Car"}}}});
        // extra must be a JSON array even for a single object, since looping over a bare object
        // would push its values instead.
        for (auto& o : extra) objects.push_back(o);
        json scene = {{"scene", "Arena"}, {"settings", {{"navCellSize", 0.5}, {"navTileSize", 128}}}, {"objects", objects}};
        ASSERT_TRUE(eng().scenes().openSceneData(scene, "arena"));
        // Read only after the scene has opened, because its Managers object carries both
        // components.
        gm = GameManager::instance;
        ui = UIManager::instance;
        ASSERT_NE(gm, nullptr);
        ASSERT_NE(ui, nullptr);
        robot = eng().find("Robot");
        ASSERT_NE(robot, nullptr);
        // The scene data links robotPlayer only; the active player is set by hand.
        gm->activePlayer = robot;
    }
    // "light" gives the template enemy_light. Without a name the key is left out rather than set
    // to null.
    static json enemyAt(const char* kind, engine::Vec3 p, const char* name = nullptr) {
        json o = {{"template", std::string("enemy_") + kind}, {"position", {p.x, p.y, p.z}}};
        if (name) o["name"] = name;
        return o;
    }
    // A widget under the arena's canvas, active or not.
    engine::GameObject* ui_(const std::string& path) {
        // The path is relative to the canvas, such as Stomp/Cooldown. A missing canvas or widget
        // fails the test and returns null.
        engine::GameObject* canvas = eng().find("Canvas");
        engine::Transform* t = canvas ? canvas->transform().find(path) : nullptr;
        EXPECT_NE(t, nullptr) << path;
        return t ? &t->gameObject() : nullptr;
    }
    // Energy is simply the power bar's slider value, which openArena starts at 20 on a scale of 0
    // to 20.
    float energy() const { return ui->powerBar->value(); }
    void setEnergy(float v) { ui->powerBar->setValue(v); }

    // Kept so that tests can reach the same bridge object the services hold.
    std::shared_ptr<engine::HostAndroidBridge> android;
    GameManager* gm = nullptr;
    UIManager* ui = nullptr;
    engine::GameObject* robot = nullptr;
};

}  // namespace fight_test
