// The manager of the gameplay scene: sets the level up on its first frame
// (the robot at a random start point, the controls, the level chosen in the
// store, its timer and first enemy wave), takes the player's damage and
// hands death to the interface controller. Enemy spawning lives here too.
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SoundClip.h"
#include "platform/camera/SmoothFollow.h"
#include "platform/input/PointerEvent.h"
#include "platform/traffic/TrafficSpawner.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Slider.h"

class Timer;
class LevelStats;

class GameManager : public engine::Behaviour {
    VT_COMPONENT(GameManager)
public:
    // The one manager of the running gameplay scene; null when there is none.
    static inline GameManager* instance = nullptr;
    // Whether a gameplay manager has existed in this run (the level selection's event needs one).
    static inline bool existedThisRun = false;

    // ---- set in the scene ----
    engine::Ref<engine::TrafficSpawner> g;           // the traffic kit's spawner (its idle-car parking position)
    engine::Ref<engine::GameObject> transformation;  // template: child 0 robot-car, child 1 robot-crocodile animation
    engine::Ref<engine::GameObject> bars;
    engine::Ref<engine::GameObject> joyStick;
    std::vector<engine::Ref<engine::GameObject>> canvas;
    engine::Ref<engine::Transform> generalUI;
    engine::Ref<engine::GameObject> driveCanvas;
    engine::Ref<engine::GameObject> driveCamera;
    engine::Ref<engine::GameObject> mainCamera;
    engine::Ref<engine::Image> warning;
    engine::Ref<engine::GameObject> robotPlayer;
    engine::Ref<engine::GameObject> crocPlayer;
    engine::Ref<engine::GameObject> carPlayer;
    engine::Ref<engine::GameObject> blast;
    engine::Ref<engine::GameObject> Levels;
    engine::Ref<engine::GameObject> playerPosition;
    engine::Ref<engine::Slider> HealthSlider;
    float playerHealth = 100;
    int alwaysActiveEnemies = 3;
    int enemyCounter = 1;
    engine::Ref<engine::Transform> spawnPoints;
    std::vector<engine::Ref<engine::GameObject>> enemies;
    engine::Ref<Timer> timerRef;
    std::vector<engine::SoundClip> transformAudio;
    engine::Ref<engine::AudioSource> myAudio;
    engine::Ref<engine::GameObject> civilians;
    engine::Ref<engine::SmoothFollow> smoothFollow;  // on the main camera; follows child 0 of the active form

    // ---- state ----
    engine::Ref<engine::GameObject> car_T_Anim;
    engine::Ref<engine::GameObject> transformAnim;
    engine::Ref<engine::GameObject> activeLevel;
    engine::Ref<engine::GameObject> activePlayer;
    engine::Ref<LevelStats> levelStats;
    bool gameOver = false;
    bool deadOnce = true;
    bool isTransforming = false;
    int player_num = 0;
    int levelNo = 0;
    float targetTime = 0;
    std::vector<int> randomPoints;
    std::vector<engine::Ref<engine::Transform>> spawnedEnemy;
    int num = 0;
    int randomEnemy = 0;
    bool spawnOnce = true;
    int spawnCounter = 0;
    bool spOnce = false;
    engine::Vec3 unusedCar{};
    engine::PointerEvent pData;  // never filled: the empty event that lets go of the joystick after a change

    void awake() override;
    void start() override;
    void onDestroy() override;

    void StartLevel();
    void SP_Player();
    void StartTimer();
    void ReducePlayerHealth(float damage);

    // Enemy spawning.
    void SpawnEnemy();
    bool CheckSpawnRand(int randspawn) const;
    void SpawnEnemyOnce(int spawnValue);

    // Change of form, by change number: 0 robot -> crocodile, 1 crocodile ->
    // robot, 2 robot -> car, 3 car -> robot; any other number does nothing.
    void Transformation(int player);

    // Called by name only (delayed call "StopWarning").
    void StopWarning();

private:
    void placeAtRandomStart(engine::GameObject& player);
    // Instantiates enemy kind `kind` at spawn point `point`; null (logged) when the data is wrong.
    engine::GameObject* spawnAt(int kind, int point);
    // The second half of a change of form, `time` seconds of game time after its start.
    engine::Task Conversion(float time);
};
