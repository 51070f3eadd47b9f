// The level selection screen: mission or free mode, the 30 mission levels on
// three pages of ten with the unlocked ones pressable, and the way on to
// "GamePlay" (or back to "MainMenu") behind a loading panel whose bar follows
// the scene load. The chosen level and mode go to the store, where the
// gameplay manager reads them. An open level's card shows the stars its best
// win earned.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Coroutine.h"
#include "platform/Engine.h"

namespace engine {
class AudioSource;
class Image;
}

class LevelSelection : public engine::Behaviour {
    VT_COMPONENT(LevelSelection)
public:
    std::shared_ptr<engine::AsyncOperation> asyncLevelLoad;
    engine::Ref<engine::AudioSource> myAudio;
    engine::Ref<engine::Image> LoadingFiller;
    engine::Ref<engine::Transform> LoadingDailog;
    std::vector<engine::Ref<engine::GameObject>> levelBtns;  // index i: level i + 1
    engine::Ref<engine::GameObject> firstTenLevels, SecondTenLevels, lastTenLevels;
    engine::Ref<engine::GameObject> btnFree, btnMission;
    engine::Ref<engine::GameObject> FreeMode;   // the mission panel
    engine::Ref<engine::GameObject> _freemode;  // shown when every level is open
    int unlocklevels = 0;

    void SelectLevel(int levelNo);
    void BackToMenu();
    void RightArrow(int index);
    void LeftArrow(int index);
    void clickFreeMode();
    void clickMissionMode();

    void start() override;
    void fixedUpdate() override;

private:
    void PlayClickSound();
    engine::Task Loading(std::string LevelName);
    void showPage(int page);
    void showStars();
    // What a choice hides (the mode buttons, the mission panel), kept so that
    // a scene that fails to load gives the screen back as it was.
    void rememberScreen();
    void restoreScreen();
    bool shownBefore_[3] = {true, true, false};  // btnFree, btnMission, FreeMode
};
