// The gameplay scene with the fight wired in: the robot placed and linked,
// its controls, the camera rig, and enemy robots arriving with the first wave.
#include "FightArena.h"
#include "actors/EnemyFireGroundedRobot.h"
#include "platform/Log.h"
#include "platform/widgets/HoldButton.h"
#include "player/PlayerCamera.h"
#include "player/PlayerShootingControls.h"
#include "player/ShakeObject.h"

using namespace engine;
using namespace fight_test;

namespace {
class FightGamePlay : public FightArena {
protected:
    void SetUp() override {
        FightArena::SetUp();
        progress::setInt(progress::kCurrentLevel, 3);
        ASSERT_TRUE(eng().scenes().loadSceneList());
        LogCapture log;
        ASSERT_TRUE(eng().scenes().openScene("GamePlay"));
        for (const LogLine& l : log.lines()) EXPECT_NE(l.level, LogLevel::Error) << l.text;
        gm = GameManager::instance;
        ASSERT_NE(gm, nullptr);
    }
};
}  // namespace

TEST_F(FightGamePlay, TheRobotStartsLinkedAndEnemyRobotsArriveWithTheFirstWave) {
    frames(1);
    GameObject* robotGo = gm->robotPlayer.get();
    ASSERT_NE(robotGo, nullptr);
    EXPECT_TRUE(robotGo->activeInHierarchy());
    auto* psc = robotGo->getComponent<PlayerShootingControls>();
    ASSERT_NE(psc, nullptr);
    EXPECT_EQ(psc->stompButton->name(), "Stomp");
    EXPECT_EQ(psc->crouchinhIMG->gameObject().name(), "Crouching");
    EXPECT_TRUE(psc->transformationIMG && psc->carIMG);
    GameObject* cam = eng().find("Main Camera");
    EXPECT_NE(cam->getComponent<ShakeObject>(), nullptr);
    EXPECT_TRUE(cam->getComponent<PlayerCamera>()->waterImage);

    // The held fire button fires the robot's guns.
    HoldButton* fire = eng().find("Canvas/PlayerControls/RobotControls/FireButton")->getComponent<HoldButton>();
    ASSERT_NE(fire, nullptr);
    psc->FireBullet(true);
    EXPECT_TRUE(psc->firing());
    psc->FireBullet(false);

    seconds(3.2);
    EXPECT_EQ(gm->num, gm->alwaysActiveEnemies);
    EXPECT_EQ(eng().findObjectsOfType<EnemyFireGroundedRobot>().size(), static_cast<size_t>(gm->num));
    seconds(5);  // they patrol and nothing breaks
    EXPECT_TRUE(robotGo->activeInHierarchy());
}
