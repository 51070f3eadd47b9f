// The camera rig: camera shake on the main camera.
#include <cmath>

#include "TestSupport.h"
#include "platform/Time.h"
#include "platform/render/Camera.h"
#include "player/ShakeObject.h"

using namespace engine;

namespace {

class FightShake : public testing_support::EngineTest {
protected:
    void SetUp() override {
        startEngine();
        GameObject* go = eng().createObject("Main Camera");
        go->setTag("MainCamera");
        go->addComponent<Camera>();
        go->transform().setPosition(home);
        shake = go->addComponent<ShakeObject>();
        cam = &go->transform();
        frames(2);  // the default timer of 0 runs out (one frame of power 0)
        ASSERT_LT(shake->shakeTimer, 0);
    }
    // Frames on which the camera moved, resetting it after each one.
    int movingFrames(int n, float* maxOffset = nullptr, bool* zChanged = nullptr) {
        int moved = 0;
        for (int i = 0; i < n; ++i) {
            frames(1);
            Vec3 p = cam->position();
            if (p.x != home.x || p.y != home.y) ++moved;
            if (maxOffset) *maxOffset = std::max({*maxOffset, std::fabs(p.x - home.x), std::fabs(p.y - home.y)});
            if (zChanged && p.z != home.z) *zChanged = true;
            cam->setPosition(home);
        }
        return moved;
    }
    const Vec3 home{3, 4, 5};
    ShakeObject* shake = nullptr;
    Transform* cam = nullptr;
};

}  // namespace

TEST_F(FightShake, DurationZeroMovesTheCameraOnExactlyOneFrame) {
    shake->ShakeCamera(1, 0);
    EXPECT_EQ(movingFrames(10), 1);
}

TEST_F(FightShake, StompShakeStaysWithinItsPowerAndNeverTouchesDepth) {
    shake->ShakeCamera(2, 0.5f);
    float maxOffset = 0;
    bool zChanged = false;
    int moved = movingFrames(60, &maxOffset, &zChanged);
    // 0.5 s at 1/60 s per frame: the frames with timer 0.5, 0.483, ... 0.0x and the one at ~0.
    EXPECT_GE(moved, 30);
    EXPECT_LE(moved, 31);
    EXPECT_LE(maxOffset, 2.0f);
    EXPECT_GT(maxOffset, 0.0f);
    EXPECT_FALSE(zChanged);
}

TEST_F(FightShake, SecondCallReplacesPowerAndTime) {
    shake->ShakeCamera(2, 5);
    frames(3);
    shake->ShakeCamera(0.1f, 0.1f);
    cam->setPosition(home);
    EXPECT_FLOAT_EQ(shake->shakeAmount, 0.1f);
    EXPECT_FLOAT_EQ(shake->shakeTimer, 0.1f);
    float maxOffset = 0;
    int moved = movingFrames(30, &maxOffset);
    EXPECT_LE(moved, 7);
    EXPECT_LE(maxOffset, 0.1f);
}

TEST_F(FightShake, PowerZeroLeavesTheCameraAlone) {
    shake->ShakeCamera(0, 1);
    EXPECT_EQ(movingFrames(30), 0);
}

TEST_F(FightShake, PausedShakeKeepsJitteringUntilPlayResumes) {
    shake->ShakeCamera(1, 0.1f);
    Time::setTimeScale(0);
    EXPECT_EQ(movingFrames(20), 20);
    EXPECT_FLOAT_EQ(shake->shakeTimer, 0.1f);
    Time::setTimeScale(1);
    EXPECT_LE(movingFrames(20), 7);
    EXPECT_LT(shake->shakeTimer, 0);
}
