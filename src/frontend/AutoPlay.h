// The autoplay bot: a tester's tool that plays levels as a player would,
// through the same input path as a finger (harness::giveInput): it drags the
// joystick of the active form toward the enemy it picks (AutoPlayFight: along
// the navigation mesh, round the crush plates), holds the fire button while
// its guns are lined up on the enemy, uses a melee
// skill when one is ready and the energy allows, closes pop-ups that stop the
// game, and at a level's end goes on from the win screen's next-level button
// (or the lose screen's restart) until it has played the levels asked for.
//
// It knows the gameplay scene by what a player sees: objects by tag ("Player",
// the enemy tags, the civilians and traffic it must not shoot) and by name
// (the screens and buttons); it reads no behaviour's state. It draws no
// random numbers, so the game's own draws stay those of the seed.
#pragma once

#include <string>
#include <vector>

#include "frontend/AutoPlayFight.h"
#include "frontend/AutoPlayForms.h"
#include "frontend/AutoPlayRam.h"
#include "platform/Engine.h"

namespace game {

class AutoPlay {
public:
    struct LevelResult {
        int level = -1;      // level index (0-based), from the store at the level's start
        bool won = false;
        int points = 0;      // the last points shown in the trace during the level
        double seconds = 0;  // game time from the scene's load to the end screen
        int enemiesDestroyed = 0;  // kills of enemies credited by the interface
        bool playing = false;  // the free mode, still going when the run ended
    };

    // Plays `levels` level ends, then ends the run.
    explicit AutoPlay(int levels);
    ~AutoPlay();
    AutoPlay(const AutoPlay&) = delete;
    AutoPlay& operator=(const AutoPlay&) = delete;

    const std::vector<LevelResult>& results() const { return results_; }
    bool done() const { return static_cast<int>(results_.size()) >= levels_; }
    // At the end of a run: the free mode has no end of its own to wait for
    // (it lasts an hour), so a run that ends while the bot plays it counts
    // as played; it is noted as "playing".
    void finishRun();
    // One line per level: "level 1: won, 120 points, 85.3 s, 7 enemies destroyed"
    // ("playing" for a free mode the run ended in).
    std::string summary() const;

    void onFrameStart();  // called by the frame hook; public for tests

    // Why the bot gave up (an end screen it cannot leave, a stop it cannot
    // close); empty while it plays.
    const std::string& stuck() const { return stuck_; }

    // Seconds without moving, while pushing, before a detour.
    static constexpr double kStuckAfter = 1.0;
    // Unscaled seconds at a stopped game (end screen, pop-up) before giving up.
    static constexpr double kGiveUpAfter = 10.0;

private:
    void startLevel();
    void endLevel(bool won);
    void steer(engine::GameObject& player);
    void drag(float x, float y);
    void driveCar(engine::GameObject& car, engine::GameObject* gunner, const std::vector<engine::GameObject*>& enemies);
    // Whether an enemy the car's guns can hurt is dead ahead of it.
    bool carShot(engine::GameObject& car, const std::vector<engine::GameObject*>& enemies) const;
    static bool zombieWithin(const std::vector<engine::GameObject*>& enemies, const engine::Vec3& at, float radius);
    // What the car rams when no gunner is near: the nearest robot or tank.
    static engine::GameObject* carTarget(const std::vector<engine::GameObject*>& enemies, const engine::Vec3& from);
    // Taps the transformation button for the form change `change` (2 robot
    // to car, 3 car to robot) when one is on screen; true when tapped.
    bool tapTransformation(int change);
    void setFire(bool on);
    void releaseAll();
    // Taps the first button on `root` bound to one of `methods`; empty, or why it could not.
    std::string clickNamedIn(engine::GameObject& root, const std::vector<std::string>& methods);
    void giveUp(const std::string& why);
    bool closePopups();
    // The city: the bot never shoots or stomps bystanders for points.
    bool clearShot(engine::GameObject& player, engine::GameObject& target) const;
    // A civilian within `radius` of `at`.
    bool bystanderWithin(const engine::Vec3& at, float radius) const;

    int levels_;
    std::vector<LevelResult> results_;
    bool inLevel_ = false;
    LevelResult current_;
    double levelStart_ = 0;
    double endedAt_ = -1;  // unscaled time the current level ended (screen shown)
    double lastPopupClick_ = -10;
    double endScreenSince_ = 0;
    double pausedSince_ = -1;
    std::string stuck_;
    // What the fingers hold now.
    std::string joystickPath_, firePath_;
    bool fireHeld_ = false;
    engine::Vec2 lastAxes_{};
    // Where the bot is going when no enemy is near, and how it gets unstuck.
    engine::Ref<engine::GameObject> waypoint_;
    double waypointSince_ = 0;
    engine::Vec3 lastPos_{};
    double lastPosTime_ = 0;
    double detourUntil_ = -1;
    int detourSide_ = 1;
    double detourEnded_ = -10;  // when the last detour ends
    int detourTries_ = 0;       // detours in a row against the same wall
    double lastSkill_ = -10;
    double stompUntil_ = -1;  // standing still for the stomp to land
    int frameHook_ = 0;
    int traceSink_ = 0;
    int lastPoints_ = 0;
    AutoPlayForms forms_;  // the changes of form and the crocodile's weapons
    AutoPlayFight fight_;
    double backOffUntil_ = -1;
    double lastTransformTap_ = -10;
    AutoPlayRam ram_;
    bool ramRide_ = false;  // the bot took the car to ram a gunner (not the forms' plan)
};

}  // namespace game
