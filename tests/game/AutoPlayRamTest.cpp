// The autoplay bot in the car against a foot gunner, in the gameplay scene
// with its real car, driving controls and gunner: a gunner answers only to
// the ram on the car's front, so wherever it stands round the car (ahead,
// beside, behind, where the car cannot simply turn in), the bot must bring
// the nose to it.
#include "GameTestSupport.h"
#include "actors/EnemyFireGrounded.h"
#include "frontend/AutoPlay.h"
#include "frontend/AutoPlayRam.h"

using namespace engine;
using game_tests::GameTest;

namespace {

class AutoPlayRamInTheCity : public GameTest {
protected:
    // The robot turned into the car on the open plaza east of the pool,
    // and a foot gunner `ahead` and `right` metres from it.
    GameObject* carWithGunner(float ahead, float right) {
        set(progress::kCurrentLevel, 3);  // a level the bot plays without a plan of changes
        openGamePlay();
        frames(1);
        // No traffic: cars that stop for the player's car would make a
        // different test of each case.
        for (GameObject* r : eng().roots())
            if (r->name() == "Traffic") destroy(r);
        gm->robotPlayer->transform().setPosition({10, 0, 5});
        gm->Transformation(2);
        seconds(2);
        GameObject* car = gm->carPlayer.get();
        if (!car || !car->activeInHierarchy()) return nullptr;
        const Vec3 at = car->transform().position() + car->transform().forward() * ahead + car->transform().right() * right;
        GameObject* tpl = eng().scenes().loadTemplate("gunner_foot");
        return tpl ? instantiate(*tpl, Vec3{at.x, 0, at.z}, Quat{}) : nullptr;
    }
    static bool felled(const Ref<GameObject>& gunner) {
        return !gunner || gunner->isDestroyed() || gunner->getComponent<EnemyFireGrounded>()->enemyHealth <= 0;
    }
};

}  // namespace

TEST_F(AutoPlayRamInTheCity, TheCarBringsItsRamToAGunnerWhereverItStands) {
    struct Case {
        const char* where;
        float ahead, right;
    } cases[] = {{"ahead", 14, 0}, {"beside", 1, 7}, {"behind", -10, -2}, {"close beside", 0, 3.5f}, {"close behind", -6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        Ref<GameObject> gunner = carWithGunner(c.ahead, c.right);
        ASSERT_TRUE(gunner);
        game::AutoPlay bot(1);
        double took = 0;
        for (; took < 15 && !felled(gunner); took += 0.25) seconds(0.25);
        EXPECT_TRUE(felled(gunner)) << "still standing after " << took << " s";
        EXPECT_TRUE(game::AutoPlayRam::isCar(*eng().findWithTag("Player")));  // rammed, not shot
    }
}
