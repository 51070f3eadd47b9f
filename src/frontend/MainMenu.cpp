/*
 * Runs the main menu: its buttons play a sound, then open a pop-up, close one, quit or start the
 * load of the level selection. Loading() keeps the running operation in asyncLevelLoad, and
 * update() reads it on later frames to fill the bar. A failed load clears it again, which leaves
 * the menu ready for another press.
 */
#include "frontend/MainMenu.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Toast.h"
#include "services/AdManager.h"
#include "services/RemoteConfigControl.h"

using namespace engine;

VT_REGISTER(MainMenu, 0) {
    c.field("play_Button_Anim", &MainMenu::play_Button_Anim);
    c.field("LoadingDailog", &MainMenu::LoadingDailog);
    c.field("loadingSlider", &MainMenu::loadingSlider);
    c.field("startBtnSound", &MainMenu::startBtnSound);
    c.field("popupRate", &MainMenu::popupRate);
    c.field("popUpQuit", &MainMenu::popUpQuit);
    c.field("myAudio", &MainMenu::myAudio);
    c.field("Moregame", &MainMenu::Moregame);
    c.method("PlayButton", &MainMenu::PlayButton);
    c.method("RateUsButton", &MainMenu::RateUsButton);
    c.method("QuitGame", &MainMenu::QuitGame);
    c.method("xQuitGame", &MainMenu::xQuitGame);
    c.method("yesQuitGame", &MainMenu::yesQuitGame);
}

void MainMenu::start() {
    // Read once: a switch that turns on later in this visit changes nothing.
    const RemoteConfigControl* remote = RemoteConfigControl::instance.get();
    // The entry is hidden both when there is no remote configuration object and when its switch is
    // 0.
    if (GameObject* m = Moregame.get()) m->setActive(remote && remote->show_moregame != 0);
    Time::setTimeScale(1);
    if (Animator* a = play_Button_Anim.get()) a->play("", 0, 0);
    Screen::setSleepTimeout(-1);
}

// Idle until Loading() has set an operation. The clamp keeps the bar between empty and full
// whatever progress is reported.
void MainMenu::update() {
    if (!asyncLevelLoad) return;
    if (Image* bar = loadingSlider.get()) bar->setFillAmount(std::clamp(asyncLevelLoad->progress(), 0.0f, 1.0f));
    else Log::debug("Async not loaded!");
}

void MainMenu::PlayButtonSound() {
    if (AudioSource* a = myAudio.get()) a->play();
}

// The start sound is passed as a one-shot clip, whereas PlayButtonSound() plays the clip the
// source itself holds. The panel is shown before the load begins, so the bar is already up when
// update() starts to fill it.
void MainMenu::PlayButton() {
    if (AudioSource* a = myAudio.get()) a->playOneShot(startBtnSound);
    if (Transform* d = LoadingDailog.get()) d->gameObject().setActive(true);
    startCoroutine(Loading("LevelSelection"));
    if (AdManager* ads = AdManager::Instance) ads->ShowBanner();
    startCoroutine(_loadBanner());
}

Task MainMenu::Loading(std::string LevelName) {
    asyncLevelLoad = Engine::current().loadSceneAsync(LevelName);
    co_await WaitForOperation(asyncLevelLoad);
    if (asyncLevelLoad && asyncLevelLoad->failed()) {
        // The scene did not load (the log says why): the menu comes back and says so.
        if (Transform* d = LoadingDailog.get()) d->gameObject().setActive(false);
        // Makes update() return early again; the next press of play stores a new operation.
        asyncLevelLoad.reset();
        Toast::show("Loading failed. Please try again.", Toast::kLong);
    }
}

Task MainMenu::_loadBanner() {
    if (AdManager* ads = AdManager::Instance) ads->ShowBanner();
    co_await WaitForSeconds(2);
}

// The banner is hidden before the rating pop-up is shown.
void MainMenu::RateUsButton() {
    if (AdManager* ads = AdManager::Instance) ads->HidenBanner();
    PlayButtonSound();
    if (GameObject* p = popupRate.get()) p->setActive(true);
}

// Only asks: the program ends in yesQuitGame(), while xQuitGame() closes the question and leaves
// the menu as it was.
void MainMenu::QuitGame() {
    PlayButtonSound();
    if (GameObject* p = popUpQuit.get()) p->setActive(true);
}

void MainMenu::xQuitGame() {
    PlayButtonSound();
    if (GameObject* p = popUpQuit.get()) p->setActive(false);
}

void MainMenu::yesQuitGame() {
    PlayButtonSound();
    Application::quit();
}
