// The enemy robot's idle variants: the float "Idle" blends toward a new
// random variant every 8 s, 0.01 per frame.
#include "TestSupport.h"
#include "actors/EnemyRobotMover.h"
#include "platform/anim/Animator.h"

using namespace engine;

namespace {

class FightEnemyIdle : public testing_support::EngineTest {
protected:
    void SetUp() override {
        startEngine();
        GameObject* go = eng().createObject("Enemy");
        anim = go->addComponent<Animator>();
        mover = go->addComponent<EnemyRobotMover>();
        mover->animator = anim;
        mover->maxIdleAnim = 4;
    }
    Animator* anim = nullptr;
    EnemyRobotMover* mover = nullptr;
};

}  // namespace

TEST_F(FightEnemyIdle, BlendsTowardEachDrawnVariantAtOneHundredthPerFrame) {
    int changes = 0;
    for (int round = 0; round < 6; ++round) {
        // Wait out the 8 s hold; the next variant is drawn at its end.
        seconds(8.05);
        int target = mover->idleTarget();
        ASSERT_GE(target, 0);
        ASSERT_LT(target, 4);
        float before = anim->getFloat("Idle");
        frames(1);
        float after = anim->getFloat("Idle");
        int whole = static_cast<int>(before);
        if (whole == target) {
            EXPECT_FLOAT_EQ(after, before);
            continue;
        }
        ++changes;
        EXPECT_NEAR(after - before, target > whole ? 0.01f : -0.01f, 1e-5f);
        // It arrives within about 100 frames per variant of distance and then holds.
        frames(100 * 4 + 5);
        EXPECT_EQ(static_cast<int>(anim->getFloat("Idle")), target);
        float held = anim->getFloat("Idle");
        frames(30);
        EXPECT_FLOAT_EQ(anim->getFloat("Idle"), held);
    }
    EXPECT_GT(changes, 0);
}
