// The tiger form in its development scene: walking under the joystick kit's
// joystick, the paw strikes that freeze it, the pounce that spends energy,
// its three weapons and the lock of its strike buttons.
#include <cmath>
#include <set>

#include "GameTestSupport.h"
#include "platform/input/WidgetDriver.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "player/TigerController.h"

using namespace engine;
using game_tests::GameTest;

namespace {

// Drives the tiger in its development scene, partly through the on-screen controls and partly by
// direct calls to its controller. SetUp opens the scene, lets a frame run so that the objects are
// live, and moves the tiger to a free street, where facing north means moving along +z. The tests
// then press or call, let time pass and read position, animator values, energy bar and spawned
// shots. Shots are counted by newly seen root objects, so each count covers what appeared since
// the last one of that name.
class Tiger : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        makeAdManager();
        ASSERT_TRUE(eng().scenes().openScene("TigerDev"));
        frames(1);
        tigerGo = eng().find("Players/Tiger");
        ASSERT_NE(tigerGo, nullptr);
        tiger = tigerGo->getComponent<TigerController>();
        ASSERT_NE(tiger, nullptr);
        ui = UIManager::instance;
        // In the street along x = -22.5, facing north up it.
        tigerGo->transform().setPositionAndRotation({-22.5f, 0.05f, 20}, Quat{});
        // Lets the new pose settle before a test measures from it.
        frames(2);
    }
    WidgetDriver drive() { return WidgetDriver(eng()); }
    float yaw() { return tigerGo->transform().eulerAngles().y; }
    Vec3 at() { return tigerGo->transform().position(); }
    // Objects named `name` that appeared since the last call.
    int fresh(const std::string& name) {
        // Handles are remembered, not pointers, as an address may be used again after an object
        // dies. The name is tested before the insert, so a call for bullets does not use up
        // missiles. A shot that comes and goes between two calls is missed.
        int n = 0;
        for (GameObject* r : eng().roots())
            if (r->name() == name && seen.insert(r->handle().key()).second) ++n;
        return n;
    }
    std::set<uint64_t> seen;
    GameObject* tigerGo = nullptr;
    TigerController* tiger = nullptr;
};

TEST_F(Tiger, TheJoystickMovesAndTurnsItAtItsSpeeds) {
    struct Case {
        const char* name;
        Vec2 stick;
        float speed;  // units per second along its facing once under way
        float turn;   // degrees per second
    } cases[] = {
        {"forward while turning hard", {0.5f, 0.7f}, 2.1f, 20},
        {"forward, turning gently", {0.3f, 0.7f}, 17.5f, 12},
        {"backward", {0, -1}, -7, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to the same pose, because the case before has moved and turned the tiger.
        tigerGo->transform().setPositionAndRotation({-22.5f, 0.05f, 20}, Quat{});
        ASSERT_TRUE(drive().dragJoystick("Canvas/TigerControls/JoyStick/Joystick", c.stick));
        frames(2);  // under way: the first frame's speed was the last one's
        Vec3 from = at();
        float y0 = yaw();
        // 30 frames are half a second, hence the factor 0.5 on both expected values.
        frames(30);
        Vec3 d = at() - from;
        d.y = 0;
        // A length has no sign, so the facing supplies it: going backward at -7 for half a second
        // must give -3.5.
        float moved = d.length() * (Vec3::dot(d, tigerGo->transform().forward()) < 0 ? -1.0f : 1.0f);
        EXPECT_NEAR(moved, c.speed * 0.5f, 0.05f + std::fabs(c.speed) * 0.02f);
        // The remainder folds the difference into -180 to 180, so a turn from 355 to 5 counts as
        // 10 and not as -350.
        EXPECT_NEAR(std::remainder(yaw() - y0, 360.0f), c.turn * 0.5f, 0.2f);
        // The animator receives the raw stick, not the resulting speed.
        EXPECT_NEAR(tigerGo->getComponent<Animator>()->getFloat("Walk"), c.stick.y, 0.01f);
        EXPECT_NEAR(tigerGo->getComponent<Animator>()->getFloat("Turn"), c.stick.x, 0.01f);
        ASSERT_TRUE(drive().release());
        frames(2);
    }
}

TEST_F(Tiger, APawStrikeFreezesItUntilHalfASecondAfterTheBlow) {
    ASSERT_TRUE(drive().dragJoystick("Canvas/TigerControls/JoyStick/Joystick", {0, 1}));
    frames(5);
    // Pointer 1 is a second finger, so the joystick stays held through the strike and the tiger
    // would walk if it were not frozen.
    ASSERT_TRUE(drive().click("Canvas/TigerControls/LeftPaw", 1));
    EXPECT_TRUE(tiger->punching());
    // Position and walk value are noted at the moment of the strike and must be unchanged while
    // the freeze lasts.
    Vec3 frozen = at();
    float walk = tigerGo->getComponent<Animator>()->getFloat("Walk");
    seconds(0.3);  // before the paw's event
    EXPECT_FALSE(tiger->headCombatDamage->activeSelf());
    seconds(0.3);  // after it: the blow is on, the freeze lasts
    EXPECT_TRUE(tiger->headCombatDamage->activeSelf());
    EXPECT_TRUE(tiger->punching());
    EXPECT_LT(Vec3::distance(at(), frozen), 1e-4f);
    EXPECT_EQ(tigerGo->getComponent<Animator>()->getFloat("Walk"), walk);
    // One second after the click the freeze is over, and the stick that is still held takes effect
    // again.
    seconds(0.4);
    EXPECT_FALSE(tiger->punching());
    frames(5);
    EXPECT_GT(Vec3::distance(at(), frozen), 0.5f);  // walking on
    EXPECT_TRUE(tiger->headCombatDamage->activeSelf());  // the volume stays on
}

TEST_F(Tiger, AStrikeWhoseAnimationNeverStrikesLeavesItFrozen) {
    // Without the animator the strike's animation event does not come, and that event is what
    // starts the countdown to the release. Three seconds would otherwise be plenty.
    tigerGo->getComponent<Animator>()->setEnabled(false);
    tiger->RightPunch();
    seconds(3);
    EXPECT_TRUE(tiger->punching());
}

TEST_F(Tiger, ThePounceSpendsOneEnergyAndDrivesItAHundredUnitsForward) {
    // Exactly the price of one pounce, so the second attempt further down finds the bar empty.
    ui->powerBar->setValue(1);
    Vec3 from = at();
    tiger->Attack();
    // The energy is taken on the call itself, before the animation reaches its leap.
    EXPECT_FLOAT_EQ(ui->powerBar->value(), 0);
    seconds(0.5);  // the pounce animation's AttackForward
    EXPECT_TRUE(tiger->jumping());
    EXPECT_TRUE(tiger->headCombatDamage->activeSelf());
    seconds(2.2);
    EXPECT_FALSE(tiger->jumping());
    // The tiger faces north, so the whole leap shows in z. The tolerance covers the steps of the
    // frames.
    EXPECT_NEAR(at().z - from.z, 100, 2.5f);
    // With no energy left: only the message and the prompt.
    tiger->Attack();
    EXPECT_FLOAT_EQ(ui->powerBar->value(), 0);
    EXPECT_TRUE(ui->taptap->activeSelf());
    EXPECT_EQ(android->toastsShown().back(), "Not enough energy to cast skills");
    seconds(1);
    EXPECT_FALSE(tiger->jumping());
}

TEST_F(Tiger, HeldMissilesFireAPairAtOnceAndAfterEachHalfSecondWait) {
    ASSERT_TRUE(drive().press("Canvas/TigerControls/MissileButton"));
    int pairs = 0;
    // Counted on every frame, so that a missile with a short life is not missed. At 0, 0.5 and 1.0
    // seconds a pair is due, which makes three within 1.2 seconds.
    for (int i = 0; i < 72; ++i) {  // 1.2 s held
        pairs += fresh("PlayerMissile") / 2;
        frames(1);
    }
    pairs += fresh("PlayerMissile") / 2;
    ASSERT_TRUE(drive().release());
    seconds(1);
    // Nothing may be added in the second after the release, or the total would pass three.
    pairs += fresh("PlayerMissile") / 2;
    EXPECT_EQ(pairs, 3);
}

TEST_F(Tiger, ReleasingAnyFireButtonStopsEveryWeapon) {
    progress::setInt("UnlockSkill3", 1);
    // Three fingers hold three weapons at once. The first pair of each is already there when the
    // presses return.
    ASSERT_TRUE(drive().press("Canvas/TigerControls/FireButton", 1));
    ASSERT_TRUE(drive().press("Canvas/TigerControls/Fire2Button", 2));
    ASSERT_TRUE(drive().press("Canvas/TigerControls/MissileButton", 3));
    EXPECT_EQ(fresh("PlayerBullet"), 2);
    EXPECT_EQ(fresh("PlayerBulletHeavy"), 2);  // the second gun spends no energy
    EXPECT_EQ(fresh("PlayerMissile"), 2);
    EXPECT_FLOAT_EQ(ui->powerBar->value(), 20);
    // Finger 2 alone is lifted. The other two still hold their buttons, yet no weapon may fire in
    // the next second.
    ASSERT_TRUE(drive().release(2));
    seconds(1);
    EXPECT_EQ(fresh("PlayerBullet") + fresh("PlayerBulletHeavy") + fresh("PlayerMissile"), 0);
    ASSERT_TRUE(drive().release(1));
    ASSERT_TRUE(drive().release(3));
}

TEST_F(Tiger, TheSecondGunIsALockedSkillThatNeedsEnergyToStart) {
    // While the skill is locked, the call opens the unlock window and stores 3 as the skill to
    // offer, and no bullet appears.
    tiger->FireBullet1(true);
    EXPECT_TRUE(ui->popupUnlockSkill->activeSelf());
    EXPECT_EQ(get(progress::kIdUnlock), 3);
    EXPECT_EQ(fresh("PlayerBulletHeavy"), 0);
    ui->hidePopupUnlockSkill();
    progress::setInt("UnlockSkill3", 1);
    // Half a unit is too little to start and brings up the prompt; exactly 1 is enough. The bar is
    // a condition here and not a price.
    ui->powerBar->setValue(0.5f);
    tiger->FireBullet1(true);
    EXPECT_EQ(fresh("PlayerBulletHeavy"), 0);
    EXPECT_TRUE(ui->taptap->activeSelf());
    ui->powerBar->setValue(1);
    tiger->FireBullet1(true);
    EXPECT_EQ(fresh("PlayerBulletHeavy"), 2);
    tiger->FireBullet1(false);
}

TEST_F(Tiger, LockControlsLocksTheStrikeButtonsForThreeSeconds) {
    // 0 and 1 lock all three buttons and tint the paw concerned, 2 locks the pounce alone, and 7
    // stands for a number that locks nothing.
    struct Case {
        int num;
        bool leftLocked, rightLocked, pounceLocked;
        const char* red;  // the one tinted, or null
    } cases[] = {
        {0, true, true, true, "left"}, {1, true, true, true, "right"}, {2, false, false, true, "pounce"},
        {7, false, false, false, nullptr},
    };
    Button* b[] = {tiger->left.get(), tiger->right.get(), tiger->jumpSprite.get()};
    const char* names[] = {"left", "right", "pounce"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.num);
        tiger->LockControls(c.num);
        // A release of a fire button meanwhile does not keep them locked.
        tiger->FireBullet(true);
        tiger->FireBullet(false);
        bool locked[] = {c.leftLocked, c.rightLocked, c.pounceLocked};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(b[i]->interactable, !locked[i]) << names[i];
            // The null test comes first, since a std::string must not be built from a null
            // pointer.
            bool red = c.red && std::string(c.red) == names[i];
            EXPECT_EQ(b[i]->getComponent<Image>()->color == Color::red(), red) << names[i];
        }
        seconds(2.9);
        // The pounce is locked in every case that locks anything, so it alone can show that the
        // lock still holds at 2.9 seconds. At 3.1 all buttons are free and untinted, ready for the
        // next case.
        EXPECT_EQ(b[2]->interactable, !c.pounceLocked);
        seconds(0.2);
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(b[i]->interactable) << names[i];
            EXPECT_FALSE(b[i]->getComponent<Image>()->color == Color::red()) << names[i];
        }
    }
}

}  // namespace
