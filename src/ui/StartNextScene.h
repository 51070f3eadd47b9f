// Moves its scene on by itself: after mPlaySceneInSeconds of game time it
// loads the scene at build index mNextScene. Also the one place that sets
// the application's frame-rate target.
#pragma once

#include "platform/Engine.h"

class StartNextScene : public engine::Behaviour {
    VT_COMPONENT(StartNextScene)
public:
    static constexpr int kTargetFrameRate = 60;
    int mNextScene = 1;
    float mPlaySceneInSeconds = 6;

    void start() override;

private:
    engine::Task PlayScene();
};
