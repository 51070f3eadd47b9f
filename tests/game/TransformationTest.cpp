// The change of form through the real gameplay scene: the scene data the
// change relies on, and the change itself both ways for the car and the
// crocodile.
#include "GameTestSupport.h"

using namespace engine;
using game_tests::GameTest;

namespace {

TEST_F(GameTest, TransformationSceneDataHoldsWhatTheChangeRelies) {
    set(progress::kCurrentLevel, 3);
    openGamePlay();
    frames(1);
    // Back from the car the robot's controls come back as child 3 of canvas 0,
    // so that child must be the robot's control set, and the joystick must be
    // on canvas 0 too (the car has its own controls).
    ASSERT_GE(gm->canvas.size(), 2u);
    ASSERT_GE(ui->Controls.size(), 2u);
    Transform* child3 = gm->canvas[0]->transform().child(3);
    ASSERT_NE(child3, nullptr);
    EXPECT_EQ(&child3->gameObject(), ui->Controls[0].get());
    EXPECT_TRUE(gm->joyStick->transform().isChildOf(gm->canvas[0]->transform()));
    // The interface hidden during a change holds neither the pause screen nor
    // the pause button: a pause in the middle of a change must be seen and left.
    Transform& general = *gm->generalUI;
    EXPECT_FALSE(ui->PauseDialouge->transform().isChildOf(general));
    EXPECT_FALSE(obj("Canvas1/PauseButton")->transform().isChildOf(general));
    EXPECT_FALSE(obj("Canvas1/PauseButton")->transform().isChildOf(gm->canvas[0]->transform()));
    // The bars stay on screen while driving.
    EXPECT_FALSE(gm->bars->transform().isChildOf(gm->canvas[0]->transform()));
}

}  // namespace
