// The scene hand-over, the sound switch and the small behaviours, and the
// placeholder front end that leads to the gameplay scene.
#include <gmock/gmock.h>

#include "GameTestSupport.h"
#include "frontend/DonotDestroy.h"
#include "frontend/MenuCameraOrbit.h"
#include "frontend/NewBehaviourScript.h"
#include "frontend/Rotate.h"
#include "frontend/buttongSoundControl.h"
#include "platform/Application.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "ui/StartNextScene.h"

using namespace engine;
using game_tests::GameTest;

namespace {

// The two waits stop at 5.9 and 6.1 seconds, so the load is pinned to the sixth second from both
// sides.
TEST_F(GameTest, StartNextSceneLoadsIndexOneAfterSixSecondsAndSetsSixtyFps) {
    // Starts from -1, so the 60 read below has to come from the component and cannot be left over
    // from earlier.
    Application::setTargetFrameRate(-1);
    ASSERT_TRUE(eng().scenes().openScene("GamePlay"));
    eng().createObject("Hand-over")->addComponent<StartNextScene>();
    seconds(5.9);
    EXPECT_EQ(eng().activeSceneName(), "GamePlay");
    // Already 60 while the old scene is still active: the rate is set ahead of the load and does
    // not wait for it.
    EXPECT_EQ(Application::targetFrameRate(), 60);
    seconds(0.2);
    EXPECT_EQ(eng().scenes().activeSceneIndex(), 1);
    EXPECT_EQ(Application::targetFrameRate(), 60);
}

// Both the component's own angle and the transform are compared. 30 degrees at the start plus 100
// in one second gives 130, which shows that the component takes over the object's existing
// rotation and does not count from zero.
TEST_F(GameTest, RotateSpinsAHundredDegreesPerGameSecond) {
    GameObject* o = eng().createObject("Spinner");
    o->transform().setEulerAngles({0, 30, 0});
    auto* r = o->addComponent<Rotate>();
    seconds(1);
    EXPECT_NEAR(r->angle.y, 130, 0.01);
    EXPECT_NEAR(o->transform().eulerAngles().y, 130, 0.01);
    // With the game clock stopped the frames still run, but the scaled time step is zero, so the
    // angle has to stay at 130.
    Time::setTimeScale(0);
    seconds(1);
    EXPECT_NEAR(r->angle.y, 130, 0.01);
}

// The orbit has to run on unscaled time, because the time scale is zero before the first frame.
// Every other input is set on the component: centre and speed here, radius and heights from its
// defaults.
TEST_F(GameTest, MenuCameraCirclesTheCityLookingAtItsMiddleEvenWithTheClockStopped) {
    GameObject* cam = eng().createObject("Menu camera");
    auto* orbit = cam->addComponent<MenuCameraOrbit>();
    orbit->centre = {10, 0, -5};
    orbit->degreesPerSecond = 10;
    Time::setTimeScale(0);  // a menu over a paused game
    // Each call checks the whole pose first (distance on the ground plane, height, direction of
    // view) and then returns the bearing in degrees. The bearing is 0 on the -z side of the centre
    // and 90 on its +x side.
    auto bearing = [&] {
        Vec3 p = cam->transform().position() - orbit->centre;
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), orbit->radius, 0.01);
        EXPECT_NEAR(p.y, orbit->height, 0.01);
        Vec3 toCentre = (orbit->centre + Vec3{0, orbit->lookHeight, 0} - cam->transform().position()).normalized();
        // A dot product of unit vectors above 0.999 allows the view to be off by about 2.5 degrees
        // at most.
        EXPECT_GT(Vec3::dot(cam->transform().forward(), toCentre), 0.999f);
        return std::atan2(p.x, -p.z) * kRad2Deg;
    };
    // A short run first, so that the component has placed the camera before the reference bearing
    // is taken.
    seconds(0.1);
    float first = bearing();
    seconds(2);
    // 10 degrees per second for 2 seconds gives 20. It is a plain subtraction, so the arc
    // travelled must not cross the seam of atan2 at 180 degrees.
    EXPECT_NEAR(bearing() - first, 20, 0.5);
}

TEST_F(GameTest, NewBehaviourScriptMovesAlongItsOwnRightAxis) {
    GameObject* o = eng().createObject("Mover");
    o->transform().setEulerAngles({0, 90, 0});
    o->addComponent<NewBehaviourScript>()->speed = 2;
    // Read before the move, as the expected direction. The object starts at the origin, so after
    // one second at speed 2 its position is simply this vector times 2.
    Vec3 right = o->transform().right();
    seconds(1);
    Vec3 p = o->transform().position();
    EXPECT_NEAR(p.x, right.x * 2, 0.01);
    EXPECT_NEAR(p.z, right.z * 2, 0.01);
    EXPECT_GT(std::abs(right.z), 0.99f);  // turned: right points along the world z axis
}

TEST_F(GameTest, SoundButtonFlipsTheSwitchAndShowsItsIcon) {
    GameObject* holder = eng().createObject("AudioControl");
    holder->addComponent<AudioControl>();
    EXPECT_EQ(AudioControl::Instance, holder->getComponent<AudioControl>());
    // Spawned inactive, so that the switch can be changed before the button is enabled for the
    // first time. The call returns the created roots, and this fixture has one.
    auto* b = eng().scenes().spawnData(nlohmann::json::array({{{"name", "Sound"}, {"active", false},
                                   {"components", {{{"type", "Image"}},
                                                   {{"type", "buttongSoundControl"},
                                                    {"fields", {{"sprOn", "on"}, {"sprOff", "off"}}}}}}}}),
                              "fixture")[0];
    AudioControl::enbaleSound = false;  // turned off elsewhere
    // Enabling is what brings the icon into line with a switch that was changed while the button
    // was hidden.
    b->setActive(true);
    auto* img = b->getComponent<Image>();
    EXPECT_EQ(img->sprite.name, "off");
    LogCapture log;
    b->getComponent<buttongSoundControl>()->ClickSound();
    EXPECT_TRUE(AudioControl::enbaleSound);
    EXPECT_EQ(img->sprite.name, "on");
    EXPECT_TRUE(log.contains("theem dong mo am thanh bg vao"));
    // The second click shows a true toggle: switch and icon both return to off.
    b->getComponent<buttongSoundControl>()->ClickSound();
    EXPECT_FALSE(AudioControl::enbaleSound);
    EXPECT_EQ(img->sprite.name, "off");
}

// The object must outlive the scene it was created in. The same pointer is compared with env
// before and after the load.
TEST_F(GameTest, DonotDestroyOpensGamePlayAndStays) {
    ASSERT_TRUE(eng().scenes().openScene("MainMenu"));
    GameObject* o = eng().createObject("Keeper");
    o->addComponent<DonotDestroy>();
    // One frame is enough for the component to register its object in env, well before the scene
    // changes at about three seconds.
    frames(1);
    EXPECT_EQ(DonotDestroy::env, o);
    seconds(3.1);
    EXPECT_EQ(eng().activeSceneName(), "GamePlay");
    EXPECT_EQ(DonotDestroy::env, o);
    EXPECT_TRUE(o->keptAcrossLoads());
}

// Clicks the button on the object at `path` of the running scene.
bool click(GameTest& t, Engine& e, const std::string& root, const std::string& child) {
    // A root with the right name but without the child or its Button does not end the search, so a
    // later root of the same name still gets its turn. The result is that of the button's own
    // click, or false when no button was found.
    for (GameObject* r : e.roots())
        if (r->name() == root)
            if (Transform* c = r->transform().find(child))
                if (auto* b = c->gameObject().getComponent<Button>()) return b->click();
    (void)t;
    return false;
}

// Walks through the real scenes by their buttons alone. Each click is asserted, because the steps
// after it make no sense in the wrong scene.
TEST_F(GameTest, FrontEndLeadsFromIndexZeroToTheChosenLevel) {
    set(progress::kUnlockedLevels, 4);  // levels 1..5 open
    // Takes the first entry of the scene list and not a fixed name, so the walk begins wherever
    // the list begins.
    ASSERT_TRUE(eng().scenes().openScene(eng().scenes().sceneList().front().name));
    EXPECT_EQ(eng().scenes().activeSceneIndex(), 0);
    seconds(7.2);  // the splash, online
    EXPECT_EQ(eng().activeSceneName(), "MainMenu");
    ASSERT_NE(AdManager::Instance, nullptr);  // kept from the splash
    ASSERT_TRUE(click(*this, eng(), "Menu", "PlayButton"));
    frames(10);
    EXPECT_EQ(eng().activeSceneName(), "LevelSelection");
    ASSERT_TRUE(click(*this, eng(), "LevelSelection", "BtnMission"));
    ASSERT_TRUE(click(*this, eng(), "LevelSelection", "MissionPanel/Page1/Level5"));
    seconds(3);  // the level's advert (2 s of real time) shows over the load
    EXPECT_EQ(eng().activeSceneName(), "GamePlay");
    // Stored levels count from zero: the button Level5 stores 4, and the manager's levelNo shows
    // the same 4 after its first frame.
    EXPECT_EQ(get(progress::kCurrentLevel), 4);
    EXPECT_EQ(get(progress::kFreeMode), 0);
    ASSERT_NE(GameManager::instance, nullptr);
    frames(1);
    EXPECT_EQ(GameManager::instance->levelNo, 4);
    // And back: the menu button of the pause screen.
    ASSERT_TRUE(click(*this, eng(), "Canvas1", "PauseButton"));
    ASSERT_TRUE(click(*this, eng(), "Canvas1", "PauseDialouge/MenuButton"));
    seconds(3);  // behind an advert again
    EXPECT_EQ(eng().activeSceneName(), "MainMenu");
    // The clock must run at normal speed in the menu, although the player left from the pause
    // screen.
    EXPECT_EQ(Time::timeScale(), 1);
}

TEST_F(GameTest, GamePlaySceneHasWhatTheLevelsNeed) {
    ASSERT_TRUE(eng().scenes().openScene("GamePlay"));
    GameObject* levels = obj("Levels");
    // Children 0 to 29 are the missions and child 30 is free mode. The order of the children
    // matters, as they are looked up by index.
    ASSERT_EQ(levels->transform().childCount(), 31);
    float lastTime = 0;
    int lastPoints = 0;
    for (int i = 0; i < 30; ++i) {
        auto* s = levels->transform().child(i)->gameObject().getComponent<LevelStats>();
        ASSERT_NE(s, nullptr) << i;
        // Time may stay equal from one mission to the next, but the points must rise strictly. As
        // the comparison starts at 0, the first mission needs a positive goal too.
        EXPECT_GE(s->time, lastTime);
        EXPECT_GT(s->pointsToWin, lastPoints);
        lastTime = s->time;
        lastPoints = s->pointsToWin;
    }
    auto* freeMode = levels->transform().child(30)->gameObject().getComponent<LevelStats>();
    // After the loop lastTime belongs to mission 29, which is also the longest, since the times do
    // not fall along the list.
    EXPECT_GE(freeMode->time, 5 * lastTime);  // open-ended: many times the longest mission
    GameManager* m = GameManager::instance;
    EXPECT_GE(obj("PlayerPositions")->transform().childCount(), 4);
    // The first and last points are left out of the first wave, so three enemies on distinct
    // points need at least five points.
    EXPECT_GE(m->spawnPoints->childCount(), m->alwaysActiveEnemies + 2);
    // The counter says how many entries of the enemy list are in use, so it may not exceed the
    // size of the list.
    EXPECT_LE(m->enemyCounter, static_cast<int>(m->enemies.size()));
    EXPECT_EQ(UIManager::instance->sprSkillUnlock.size(), 4u);
    EXPECT_EQ(obj("City/Water Pool")->tag(), "water");
}

}  // namespace
