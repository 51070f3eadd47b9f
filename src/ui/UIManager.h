// The interface controller of the gameplay scene: pause, resume, restart,
// menu and next level behind the loading panel; the points of kills with the
// "+ " text; the win and lose screens and the level unlock; the muting of
// sounds; the skill-unlock and energy-refill pop-ups; the first level's story
// hooks; the switching of the control sets.
#pragma once

#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SoundClip.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Slider.h"
#include "platform/widgets/Sprite.h"
#include "ui/EndScreen.h"

class UIManager : public engine::Behaviour {
    VT_COMPONENT(UIManager)
public:
    static constexpr float kFullEnergy = 20;
    // The one interface controller of the running gameplay scene; null when there is none.
    static inline UIManager* instance = nullptr;

    // ---- set in the scene ----
    engine::Ref<engine::GameObject> playerControls;
    engine::Ref<engine::AudioSource> clipAudio;
    std::vector<engine::Ref<engine::GameObject>> animationClips;
    engine::Ref<engine::GameObject> instructionBox;
    std::vector<engine::Ref<engine::GameObject>> Controls;  // 0 robot, 1 crocodile
    engine::Ref<engine::GameObject> joyStick;
    engine::Ref<engine::GameObject> PauseDialouge;
    engine::Ref<engine::GameObject> LoadingDialouge;
    engine::Ref<engine::GameObject> WinDialouge;
    engine::Ref<engine::GameObject> LoseDialouge;
    engine::Ref<engine::GameObject> Next;
    std::vector<engine::Ref<engine::Image>> dummy;  // form indicators: 0 robot, 1 crocodile, 2 car
    engine::Ref<engine::Slider> powerBar;
    engine::Ref<engine::GameObject> inGameRewardTxt;
    engine::SoundClip winAud, loseAud;
    std::vector<engine::Ref<engine::AudioSource>> stopAudios;
    engine::Ref<engine::GameObject> skipButton;
    std::vector<engine::Ref<engine::GameObject>> players;
    engine::Ref<engine::GameObject> taptap;
    engine::Ref<engine::GameObject> popupADs;
    engine::Ref<engine::GameObject> popupUnlockSkill;

    // ---- state ----
    int currentPoints = 0;
    int enemiesDestroyed = 0;  // kills credited with a spawn index in this level
    std::shared_ptr<engine::AsyncOperation> asyncOperation;

    void awake() override;
    void start() override;
    void onDestroy() override;
    // Sent to the background or out of focus in play: the pause dialog.
    void onApplicationPause(bool paused) override;

    // Part of play.
    void Pause();
    void Resume();
    void Restart();
    void Menu();
    void NextLevel();
    void AddToReward(int enemyPoints, int spawnvalue);
    void AddToReward(int enemyPoints);
    void GameOverUI(bool result);
    void WinDelay();
    void LoseDelay();

    // Skills, energy, story, controls.
    void showPopUpUnlockSkill(int id);
    void unlockNewSkill();
    void hidePopupUnlockSkill();
    void showPopUpAds();
    void hidePopUpAds();
    void AdsFullEnergy();
    void DisableInitialStory();
    void Skip_Logic();
    void DisableAllControls();
    void EnableRobotControls();
    void EnableCrocControls();
    void DeActivateJoystick();
    void ActivateJoystick();

    // Called by name only (delayed call "DisableReawrdTxt").
    void DisableReawrdTxt();

    // Scene data read by the registration (private in spirit: the unlock pop-up's picture).
    engine::Ref<engine::Image> skillUnlock;
    std::vector<engine::Sprite> sprSkillUnlock;  // one per skill id 0..3

private:
    void pauseGame(bool withAdvert);
    void StopAllAudios();
    void ResumeAllAudios();
    void UnlockLevel();
    engine::Task Loading(std::string sceneName);
    engine::Task SpawnEnemy(int value);
    void setPlayersMuted(bool mute);
    std::string levelSuffix() const;
    // What the end screens tell of the level that ends now (before the win's unlock).
    EndScreen::Result levelResult(bool won) const;
};
