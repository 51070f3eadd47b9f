// The car form in the gameplay scene: its guns on the fire button of the
// driving controls, and its wreck when the player's health runs out.
#include "GameTestSupport.h"
#include "combat/PlayerBulletMover.h"
#include "platform/input/WidgetDriver.h"
#include "player/PlayerCarController.h"

using namespace engine;
using game_tests::GameTest;

namespace {

class CarForm : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        set(progress::kCurrentLevel, 3);
        openGamePlay();
        frames(1);
        car = gm->carPlayer.get();
        gm->robotPlayer->transform().setPosition({10, 0, 5});
        gm->Transformation(2);
        seconds(2);
        ASSERT_TRUE(car->activeInHierarchy());
        guns = car->getComponent<PlayerCarController>();
        ASSERT_NE(guns, nullptr);
    }
    int flashes() { return countNamed("MuzzleFlash"); }
    // Bullets in flight (each carries a second mover on its tracer child).
    int bullets() { return countNamed("PlayerBullet"); }
    GameObject* car = nullptr;
    PlayerCarController* guns = nullptr;
};

TEST_F(CarForm, AHeldFireButtonFiresAPairAtOnceAndEveryPointThreeSeconds) {
    struct Case {
        const char* name;
        double hold;
        int pairs;
    } cases[] = {{"a tap", 0.1, 1}, {"just under the wait", 0.28, 1}, {"0.8 s", 0.8, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seconds(1.1);  // the flashes of the case before are gone (they last 1 s)
        ASSERT_EQ(flashes(), 0);
        ASSERT_TRUE(WidgetDriver(eng()).press("DriveCanvas/FireButton"));
        EXPECT_TRUE(guns->isFire);
        EXPECT_EQ(flashes(), 2);  // the first pair on the press
        seconds(c.hold);
        ASSERT_TRUE(WidgetDriver(eng()).release());
        EXPECT_FALSE(guns->isFire);
        EXPECT_FALSE(guns->firing());
        seconds(0.1);
        EXPECT_EQ(flashes(), 2 * c.pairs);
    }
}

TEST_F(CarForm, ShotsLeaveFromTheMuzzlesAheadAndDoNotHitTheCar) {
    float before = gm->playerHealth;
    guns->FireBullet(true);
    EXPECT_EQ(bullets(), 2);
    for (PlayerBulletMover* b : eng().findObjectsOfType<PlayerBulletMover>()) {
        Vec3 local = car->transform().inverseTransformPoint(b->transform().position());
        EXPECT_GT(local.z, 2.5f);  // in front of the ram
        EXPECT_GT(Vec3::dot(b->transform().forward(), car->transform().forward()), 0.99f);
    }
    seconds(1.5);
    guns->FireBullet(false);
    EXPECT_FLOAT_EQ(gm->playerHealth, before);
}

TEST_F(CarForm, HealthZeroLeavesTheWreckWhereTheCarWasAndTheGameIsLost) {
    Vec3 at = car->transform().position();
    Quat turn = car->transform().rotation();
    gm->ReducePlayerHealth(gm->playerHealth);  // exactly 0
    ASSERT_FLOAT_EQ(gm->playerHealth, 0);
    EXPECT_TRUE(gm->gameOver);
    frames(2);
    EXPECT_EQ(gm->carPlayer.get(), nullptr);  // destroyed for the rest of the level
    ASSERT_EQ(countNamed("PlayerCarWreck"), 1);
    GameObject* wreck = nullptr;
    for (GameObject* r : eng().roots())
        if (r->name() == "PlayerCarWreck") wreck = r;
    EXPECT_LT(Vec3::distance(wreck->transform().position(), at), 0.2f);
    EXPECT_GT(Quat::dot(wreck->transform().rotation(), turn) * Quat::dot(wreck->transform().rotation(), turn), 0.99f);
    EXPECT_EQ(countNamed("Blast"), 0);  // only the robot dies with a blast
    seconds(2.6);
    EXPECT_TRUE(shown("Canvas1/LoseDialouge"));
}

}  // namespace
