// The main menu: play (on to level selection behind a loading bar), the
// rating and quit pop-ups, and the cross-promotion entry, shown when the
// remote switch says so. Sets the time scale back to 1 (a paused game left
// through its menu button comes back here at 0).
#pragma once

#include <memory>
#include <string>

#include "platform/Coroutine.h"
#include "platform/Engine.h"
#include "platform/audio/SoundClip.h"

namespace engine {
class Animator;
class AudioSource;
class Image;
}

class MainMenu : public engine::Behaviour {
    VT_COMPONENT(MainMenu)
public:
    engine::Ref<engine::Animator> play_Button_Anim;
    engine::Ref<engine::Transform> LoadingDailog;
    engine::Ref<engine::Image> loadingSlider;
    engine::SoundClip startBtnSound;
    engine::Ref<engine::GameObject> popupRate;
    engine::Ref<engine::GameObject> popUpQuit;
    std::shared_ptr<engine::AsyncOperation> asyncLevelLoad;
    engine::Ref<engine::AudioSource> myAudio;
    engine::Ref<engine::GameObject> Moregame;

    void PlayButton();
    void RateUsButton();
    void QuitGame();
    void xQuitGame();
    void yesQuitGame();

    void start() override;
    void update() override;

private:
    void PlayButtonSound();
    engine::Task Loading(std::string LevelName);
    engine::Task _loadBanner();
};
