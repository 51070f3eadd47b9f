/*
 * Sets the frame-rate target on the first frame, then leaves the wait to a coroutine, so the scene
 * keeps running until the load.
 */
#include "ui/StartNextScene.h"

#include "platform/Application.h"

VT_REGISTER(StartNextScene, 0) {
    c.field("mNextScene", &StartNextScene::mNextScene);
    c.field("mPlaySceneInSeconds", &StartNextScene::mPlaySceneInSeconds);
}

void StartNextScene::start() {
    engine::Application::setTargetFrameRate(kTargetFrameRate);
    startCoroutine(PlayScene());
}

engine::Task StartNextScene::PlayScene() {
    co_await engine::WaitForSeconds(mPlaySceneInSeconds);
    engine::Engine::current().loadScene(mNextScene);
}
