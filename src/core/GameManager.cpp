/*
 * Runs a play session: sets up the player and level, tracks the player's health, spawns enemies
 * and switches the player between robot, crocodile and car. start() places the robot and calls
 * StartLevel, which starts the timer and schedules the first enemy wave. Damage reaches
 * ReducePlayerHealth through the shared instance pointer. A form change runs in two halves:
 * Transformation hides the old form and plays an animation, and the Conversion coroutine shows the
 * new form after a wait. activePlayer names the form that death and placement act on.
 */
#include "core/GameManager.h"

#include <cmath>
#include <string>

#include "core/LevelEnemies.h"
#include "core/LevelStats.h"
#include "core/Progress.h"
#include "core/SpawnLocation.h"
#include "core/Timer.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Trace.h"
#include "platform/anim/Animator.h"
#include "platform/input/Joystick.h"
#include "ui/UIManager.h"

using namespace engine;

// Runs after UIManager (order -10) on the first frame.
VT_REGISTER(GameManager, 0) {
    c.field("g", &GameManager::g);
    c.field("transformation", &GameManager::transformation);
    c.field("bars", &GameManager::bars);
    c.field("joyStick", &GameManager::joyStick);
    c.field("canvas", &GameManager::canvas);
    c.field("generalUI", &GameManager::generalUI);
    c.field("driveCanvas", &GameManager::driveCanvas);
    c.field("driveCamera", &GameManager::driveCamera);
    c.field("mainCamera", &GameManager::mainCamera);
    c.field("warning", &GameManager::warning);
    c.field("robotPlayer", &GameManager::robotPlayer);
    c.field("crocPlayer", &GameManager::crocPlayer);
    c.field("carPlayer", &GameManager::carPlayer);
    c.field("blast", &GameManager::blast);
    c.field("Levels", &GameManager::Levels);
    c.field("playerPosition", &GameManager::playerPosition);
    c.field("HealthSlider", &GameManager::HealthSlider);
    c.field("playerHealth", &GameManager::playerHealth);
    c.field("alwaysActiveEnemies", &GameManager::alwaysActiveEnemies);
    c.field("enemyCounter", &GameManager::enemyCounter);
    c.field("spawnPoints", &GameManager::spawnPoints);
    c.field("enemies", &GameManager::enemies);
    c.field("timerRef", &GameManager::timerRef);
    c.field("transformAudio", &GameManager::transformAudio);
    c.field("myAudio", &GameManager::myAudio);
    c.field("civilians", &GameManager::civilians);
    c.field("smoothFollow", &GameManager::smoothFollow);
    c.method("StartLevel", &GameManager::StartLevel);
    c.method("SP_Player", &GameManager::SP_Player);
    c.method("StartTimer", &GameManager::StartTimer);
    c.method("ReducePlayerHealth", &GameManager::ReducePlayerHealth);
    c.method("StopWarning", &GameManager::StopWarning);
    c.method("SpawnEnemy", &GameManager::SpawnEnemy);
    c.method("SpawnEnemyOnce", &GameManager::SpawnEnemyOnce);
    c.method("Transformation", &GameManager::Transformation);
}

void GameManager::awake() {
    instance = this;
    existedThisRun = true;
    if (engine::TrafficSpawner* spawner = g.get()) unusedCar = spawner->parkingPosition();
}

void GameManager::onDestroy() {
    // Clears the pointer only if it still names this object, so destroying an old manager cannot
    // wipe out a newer one's registration.
    if (instance == this) instance = nullptr;
}

void GameManager::start() {
    if (GameObject* t = transformation.get()) {
        GameObject* copy = instantiate(*t);
        // Child order in the template matters: child 0 is the animation for car changes, child 1
        // the one for crocodile changes.
        if (Transform* c0 = copy->transform().child(0)) car_T_Anim = &c0->gameObject();
        if (Transform* c1 = copy->transform().child(1)) transformAnim = &c1->gameObject();
    }
    setActive(driveCanvas, false);
    setActive(driveCamera, false);
    // The two vectors are indexed alike: slot i holds a spawn point and the enemy put there. The
    // zero fill has an effect of its own, since CheckSpawnRand then treats point 0 as taken until
    // each slot has been overwritten.
    randomPoints.assign(static_cast<size_t>(std::max(0, alwaysActiveEnemies)), 0);
    spawnedEnemy.assign(static_cast<size_t>(std::max(0, alwaysActiveEnemies)), nullptr);

    int current = progress::getInt(progress::kCurrentLevel);
    if (current >= 0 && current <= progress::kFreeModeLevel) {
        activePlayer = robotPlayer.get();
        if (GameObject* robot = robotPlayer.get()) {
            robot->setActive(true);
            placeAtRandomStart(*robot);
        }
        setActive(canvas.size() > 0 ? canvas[0] : nullptr, true);
        setActive(canvas.size() > 1 ? canvas[1] : nullptr, true);
        if (Transform* ui = generalUI.get()) ui->gameObject().setActive(true);
        setActive(bars, true);
        setActive(joyStick, true);
        if (UIManager::instance) setActive(UIManager::instance->playerControls, true);
        StartLevel();
    }
    if (GameObject* c = civilians.get()) instantiate(*c);
}

void GameManager::placeAtRandomStart(GameObject& player) {
    Transform* points = playerPosition ? &playerPosition->transform() : nullptr;
    if (!points || points->childCount() == 0) {
        Log::error("GameManager: playerPosition has no start points; the player stays where it is");
        return;
    }
    // The upper bound is exclusive: with 4 start points the index is 0 to 3, so child(i) exists.
    int i = Random::range(0, points->childCount());
    player.transform().setPosition(points->child(i)->position());
}

void GameManager::StartLevel() {
    levelNo = progress::getInt(progress::kFreeMode) == 1 ? progress::kFreeModeLevel
                                                          : progress::getInt(progress::kCurrentLevel);
    Transform* level = Levels ? Levels->transform().child(levelNo) : nullptr;
    LevelStats* stats = level ? level->gameObject().getComponent<LevelStats>() : nullptr;
    // Checked before the level is switched on: without LevelStats the timer does not start and no
    // wave is scheduled.
    if (!stats) {
        Log::error("GameManager: level " + std::to_string(levelNo) + " has no object with LevelStats under '" +
                   (Levels ? Levels->name() : std::string("(no Levels)")) + "'; the level does not start");
        return;
    }
    activeLevel = &level->gameObject();
    activeLevel->setActive(true);
    // The level's own enemies, when it names them.
    if (auto* kinds = activeLevel->getComponent<LevelEnemies>()) kinds->applyTo(*this);
    levelStats = stats;
    targetTime = stats->time;
    if (Slider* s = HealthSlider.get()) s->setMaxValue(playerHealth);
    StartTimer();
    invoke("SpawnEnemy", 3.0f);
    if (Trace::enabled()) Trace::emit("level", {{"index", levelNo}, {"time", targetTime}, {"points", stats->pointsToWin}});
}

void GameManager::StartTimer() {
    if (Timer* t = timerRef.get()) t->StartTimer(targetTime);
}

void GameManager::SP_Player() {
    if (GameObject* p = activePlayer.get()) placeAtRandomStart(*p);
}

// Lowers health, shows the warning image and, the first time health is at or below zero, ends the
// game. Later hits still lower the value and light the warning, but the cleared deadOnce keeps the
// death steps from running twice. With health at 0.1, a hit of 0.1 leaves 0 and is fatal.
void GameManager::ReducePlayerHealth(float damage) {
    invoke("StopWarning", 2.0f);
    playerHealth -= damage;
    if (Image* w = warning.get()) w->gameObject().setActive(true);
    if (Slider* s = HealthSlider.get()) s->setValue(playerHealth);
    if (Trace::enabled()) Trace::emit("health", {{"value", playerHealth}, {"damage", damage}});
    if (playerHealth > 0 || !deadOnce) return;
    deadOnce = false;
    gameOver = true;

    // Only the robot form (the one carrying PlayerShootingControls) dies with
    // an animation and a blast; the other forms just end the game.
    GameObject* player = activePlayer.get();
    // The lookup happens once, at the first death; if the class is not registered the pointer is
    // null and any form takes the plain ending.
    static const ClassInfo* robotControls = ClassRegistry::find("PlayerShootingControls");
    bool isRobot = false;
    if (player && robotControls)
        for (auto& comp : player->components())
            if (!comp->isDestroyed() && comp->classInfo().isA(*robotControls)) isRobot = true;
    if (isRobot) {
        if (auto* anim = player->getComponentInChildren<Animator>()) anim->setTrigger("Death");
        if (GameObject* b = blast.get())
            destroy(instantiate(*b, player->transform().position(), player->transform().rotation()), 2.0f);
    }
    if (UIManager* ui = UIManager::instance) {
        for (size_t i = 0; i < 2 && i < ui->Controls.size(); ++i) setActive(ui->Controls[i], false);
        // The delay is longer than the 2 seconds the blast lasts, so the blast is gone before
        // LoseDelay runs.
        ui->invoke("LoseDelay", 2.5f);
    } else {
        Log::error("GameManager: the player died but the scene has no UIManager");
    }
}

void GameManager::StopWarning() {
    if (Image* w = warning.get()) w->gameObject().setActive(false);
}

// ---------------------------------------------------------------------------
// Enemy spawning.

bool GameManager::CheckSpawnRand(int randspawn) const {
    for (int p : randomPoints)
        if (p == randspawn) return false;
    return true;
}

// Creates one enemy of the given kind at a child of spawnPoints and tells it which point it came
// from. A kind out of range, or a missing template or point, is logged and yields null.
GameObject* GameManager::spawnAt(int kind, int point) {
    GameObject* tpl = kind >= 0 && kind < static_cast<int>(enemies.size()) ? enemies[kind].get() : nullptr;
    Transform* at = spawnPoints ? spawnPoints->child(point) : nullptr;
    if (!tpl || !at) {
        Log::error("GameManager: cannot spawn enemy kind " + std::to_string(kind) + " (of " +
                   std::to_string(enemies.size()) + " templates) at spawn point " + std::to_string(point) + " (of " +
                   std::to_string(spawnPoints ? spawnPoints->childCount() : 0) + ")");
        return nullptr;
    }
    GameObject* e = instantiate(*tpl, at->position(), at->rotation());
    if (auto* loc = e->getComponent<SpawnLocation>()) loc->SetIndex(point);
    else Log::warning("GameManager: enemy template '" + tpl->name() + "' has no SpawnLocation");
    if (Trace::enabled()) Trace::emit("spawn", {{"enemy", e->name()}, {"point", point}});
    return e;
}

// Places a wave. The call that finds spawnOnce set uses the full alwaysActiveEnemies; a call that
// finds it cleared sets the count to 1 and places a single enemy.
void GameManager::SpawnEnemy() {
    if (spawnOnce) spawnOnce = false;
    else alwaysActiveEnemies = 1;
    // If alwaysActiveEnemies has grown since start(), the slots grow with it. They never shrink
    // here, so slots beyond the current count go on blocking their points.
    if (randomPoints.size() < static_cast<size_t>(std::max(0, alwaysActiveEnemies))) {
        randomPoints.resize(alwaysActiveEnemies, 0);
        spawnedEnemy.resize(alwaysActiveEnemies);
    }
    // The wave draws from points 0 .. count-2 (the last point is never used by
    // a wave). A scene with too few points would make the draw below run for
    // ever; the wave then places what fits and says so.
    int count = spawnPoints ? spawnPoints->childCount() : 0;
    auto freePoints = [&] {
        int n = 0;
        for (int p = 0; p <= count - 2; ++p) n += CheckSpawnRand(p) ? 1 : 0;
        return n;
    };
    int i = 0;
    // With 3 enemies and 5 points, a first wave draws from 0 to 3; the zero fill blocks 0, leaving
    // 1, 2 and 3, just enough. This is why the message below asks for alwaysActiveEnemies + 2
    // points.
    while (i < alwaysActiveEnemies) {
        if (freePoints() == 0) {
            Log::error("GameManager: only " + std::to_string(i) + " of " + std::to_string(alwaysActiveEnemies) +
                       " enemies placed: no free spawn point left (the scene has " + std::to_string(count) +
                       ", a wave needs at least alwaysActiveEnemies + 2)");
            return;
        }
        int index = Random::range(0, count - 1);
        if (!CheckSpawnRand(index)) continue;
        randomPoints[i] = index;
        GameObject* e = spawnAt(randomEnemy, index);
        // A failed spawn still uses up the slot and its point, so the loop moves on instead of
        // retrying the same missing template.
        spawnedEnemy[i] = e ? &e->transform() : nullptr;
        // This picks the kind for the next enemy, so the first one uses whatever randomEnemy held
        // on entry. The bound is enemyCounter, not the number of templates; spawnAt rejects a kind
        // past the list.
        randomEnemy = Random::range(0, enemyCounter);
        ++i;
    }
}

// Adds one replacement enemy, then blocks further calls while spOnce stays set, even if num was at
// the limit and nothing was spawned. A spawnValue of 0 keeps the running spawnCounter: after a
// call with 4 has used point 4, an accepted call with 0 uses point 5, if it exists.
void GameManager::SpawnEnemyOnce(int spawnValue) {
    if (spOnce) return;
    if (spawnValue != 0) spawnCounter = spawnValue;
    randomEnemy = Random::range(0, enemyCounter);
    if (num < alwaysActiveEnemies) {
        // Past the last point (only after repeated deaths reported with
        // index 0) the replacements go round to point 0 again.
        int count = spawnPoints ? spawnPoints->childCount() : 0;
        if (count > 0 && (spawnCounter >= count || spawnCounter < 0)) {
            Log::warning("GameManager: spawn point " + std::to_string(spawnCounter) + " does not exist (" +
                         std::to_string(count) + " points); using point 0");
            spawnCounter = 0;
        }
        spawnAt(randomEnemy, spawnCounter);
        ++spawnCounter;
    }
    spOnce = true;
}

// ---------------------------------------------------------------------------
// Change of form.

namespace {
// One row per value of Transformation's argument. The trigger goes to the animation object's
// Animator: "Fwd" leaves the robot form and "Rev" returns to it.
struct FormChange {
    const char* trigger;
    int indicator;  // entry of UIManager::dummy shown: 0 robot, 1 crocodile, 2 car
    float wait;     // seconds before the new form is shown
};
constexpr FormChange kChanges[] = {
    {"Fwd", 1, 1.25f},  // 0 robot -> crocodile
    {"Rev", 0, 1.25f},  // 1 crocodile -> robot
    {"Fwd", 2, 1.5f},   // 2 robot -> car
    {"Rev", 0, 1.25f},  // 3 car -> robot
};
// Keeps only the heading of a rotation: for a forward axis of {1, 0, 0}, atan2(1, 0) gives a yaw
// of 90 degrees, and pitch and roll become 0.
Quat upright(const Quat& q) {
    Vec3 f = q * Vec3::forward();
    if (f.x * f.x + f.z * f.z < 1e-6f) f = q * Vec3::down();  // nose straight up or down: its roof gives the heading
    return Quat::euler(0, std::atan2(f.x, f.z) * kRad2Deg, 0);
}
}  // namespace

// First half of a form change, numbered as in kChanges. It hides the old form at once, starts the
// animation and records the change in player_num, which Conversion reads after the wait. An
// unknown number, or a crocodile change whose skill is locked, returns before the form or its
// state is touched.
void GameManager::Transformation(int player) {
    if (player < 0 || player > 3) return;
    UIManager* ui = UIManager::instance;
    if (player == 0 && progress::getInt(progress::unlockSkillKey(0)) == 0) {
        if (ui) ui->showPopUpUnlockSkill(0);
        return;
    }
    const FormChange& change = kChanges[player];
    GameObject* oldForm = (player == 0 || player == 2) ? robotPlayer.get() : player == 1 ? crocPlayer.get() : carPlayer.get();
    GameObject* anim = player <= 1 ? transformAnim.get() : car_T_Anim.get();

    player_num = player;
    if (AudioSource* a = myAudio.get(); a && static_cast<size_t>(player) < transformAudio.size())
        a->playOneShot(transformAudio[static_cast<size_t>(player)]);
    if (Transform* general = generalUI.get()) general->gameObject().setActive(false);

    isTransforming = true;
    // The animation stands upright at the old form's heading: a car left
    // leaning on a ramp must not hand its tilt on to the robot.
    if (anim && oldForm) anim->transform().setPositionAndRotation(oldForm->transform().position(), upright(oldForm->transform().rotation()));
    if (oldForm) oldForm->setActive(false);
    if (anim) {
        anim->setActive(true);
        if (Animator* a = anim->getComponentInChildren<Animator>()) a->setTrigger(change.trigger);
    }

    // activePlayer moves to the new form now, though Conversion shows it later, so a death during
    // the wait acts on the new form, not the one just left.
    if (player == 0) activePlayer = crocPlayer.get();
    if (ui) {
        for (auto& d : ui->dummy)
            if (Image* img = d.get()) img->gameObject().setActive(false);
        if (static_cast<size_t>(change.indicator) < ui->dummy.size())
            if (Image* img = ui->dummy[static_cast<size_t>(change.indicator)].get()) img->gameObject().setActive(true);
    }

    switch (player) {
    case 1: activePlayer = robotPlayer.get(); break;
    case 2:
        // The car takes its pose here, raised by 1 unit at the animation's heading, because
        // Conversion only activates it and copies no pose.
        if (GameObject* car = carPlayer.get(); car && anim)
            car->transform().setPositionAndRotation(anim->transform().position() + Vec3{0, 1, 0}, anim->transform().rotation());
        activePlayer = carPlayer.get();
        break;
    case 3:
        activePlayer = robotPlayer.get();
        setActive(driveCanvas, false);
        setActive(driveCamera, false);
        setActive(mainCamera, true);
        // The main camera is back at once and watches the car turn into the robot.
        if (SmoothFollow* f = smoothFollow.get(); f && anim)
            if (Transform* t = anim->transform().child(0)) f->target = t;
        break;
    default: break;
    }

    startCoroutine(Conversion(change.wait));

    // Input stays off through the wait; Conversion turns the joystick back on once the new form is
    // in place.
    if (ui) {
        ui->DeActivateJoystick();
        ui->DisableAllControls();
    }
    setActive(joyStick, false);
    if (Trace::enabled()) Trace::emit("transformation", {{"change", player}});
}

// Second half of the change. After the wait it shows the form chosen by player_num, hides the
// animation object and sets cameras and screens to match; then the shared UI comes back and
// isTransforming ends.
Task GameManager::Conversion(float time) {
    co_await WaitForSeconds(time);
    UIManager* ui = UIManager::instance;
    auto follow = [this](GameObject* form) {
        if (SmoothFollow* f = smoothFollow.get(); f && form)
            if (Transform* t = form->transform().child(0)) f->target = t;
    };
    // The new form stands where the animation object stands.
    auto takeOver = [](GameObject* form, GameObject* anim) {
        // Pose first, then hide, then show: the form appears already in place and never together
        // with the animation object.
        if (form && anim) form->transform().setPositionAndRotation(anim->transform().position(), anim->transform().rotation());
        if (anim) anim->setActive(false);
        if (form) form->setActive(true);
    };
    switch (player_num) {
    case 0:
        takeOver(crocPlayer.get(), transformAnim.get());
        follow(crocPlayer.get());
        if (ui) ui->EnableCrocControls();
        break;
    case 1:
        takeOver(robotPlayer.get(), transformAnim.get());
        follow(robotPlayer.get());
        if (ui) ui->EnableRobotControls();
        break;
    case 2:
        setActive(car_T_Anim, false);
        setActive(carPlayer, true);
        // Driving has its own canvas and camera, so the first canvas and the main camera go off
        // here; change 3 reverses this.
        setActive(driveCanvas, true);
        setActive(canvas.empty() ? nullptr : canvas[0], false);
        setActive(mainCamera, false);
        setActive(driveCamera, true);
        break;
    case 3: {
        // Transformation has already swapped the cameras back, so what remains is the robot's
        // pose, the first canvas and the follow target.
        GameObject* robot = robotPlayer.get();
        if (robot && car_T_Anim)
            robot->transform().setPositionAndRotation(car_T_Anim->transform().position(), car_T_Anim->transform().rotation());
        setActive(car_T_Anim, false);
        if (!canvas.empty())
            if (GameObject* c0 = canvas[0].get()) {
                c0->setActive(true);
                if (Transform* t = c0->transform().child(3)) t->gameObject().setActive(true);
            }
        setActive(robotPlayer, true);
        follow(robot);
        setActive(driveCanvas, false);
        break;
    }
    default: break;
    }
    if (ui) ui->ActivateJoystick();
    if (Transform* general = generalUI.get()) general->gameObject().setActive(true);
    isTransforming = false;
    setActive(joyStick, true);
    // A release is sent by hand, so a stick held when the change began does not leave the new form
    // with old input.
    if (GameObject* j = joyStick.get())
        if (Transform* c0 = j->transform().child(0))
            if (auto* stick = c0->gameObject().getComponent<Joystick>()) stick->OnPointerUp(pData);
}
