#include "frontend/AutoPlay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "frontend/AutoPlayFight.h"
#include "frontend/AutoPlayRam.h"
#include "platform/App.h"
#include "platform/Log.h"
#include "platform/Store.h"
#include "platform/Time.h"
#include "platform/Trace.h"
#include "platform/harness/FrameHooks.h"
#include "platform/harness/InputPort.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/input/Joystick.h"
#include "platform/render/Camera.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/HoldButton.h"
#include "platform/widgets/Slider.h"

using namespace engine;

namespace game {
namespace {

const char* const kEnemyTags[] = {"RobotEnemy", "Enemy", "EnemyTank"};
constexpr int kFreeModeLevel = 30;  // level index of the free mode
constexpr float kChaseRange = 1000;  // metres: the whole city; the bot walks the streets only when no enemy is left
constexpr float kFireRange = 35;     // metres: the crocodile's missiles
constexpr float kFireCone = 0.94f;   // cos of the half-angle "ahead" (about 20 degrees)
constexpr float kTurnOnly = 0.15f;  // joystick push that turns the robot more than it walks
constexpr float kRamWithin = 40;  // metres: a gunner nearer than this (within its fire) is rammed
constexpr float kZombieClear = 20;   // metres: no ride to a gunner with a zombie this near
constexpr float kZombieNearCar = 9;  // metres: a zombie this near the car ends the bot's ride
constexpr float kCarGunReach = 35;   // metres: the car's guns fire at what is ahead this near
constexpr float kCarShootFrom = 20;  // metres: the car stops this near a robot to shoot it
constexpr int kToCar = 2, kToRobot = 3;  // the form changes of the transformation buttons
constexpr double kTransformTapEvery = 3;  // seconds between taps: a change of form takes 1.25-1.5 s
constexpr double kBackOffFor = 1.2;  // seconds of walking away from an enemy too close to shoot
constexpr float kMeleeRange = 6;     // metres: close enough for a skill
constexpr double kSkillEvery = 2.0;  // seconds of game time between skill tries
constexpr double kWaypointFor = 12;  // seconds before picking another street point
constexpr double kDetourFor = 1.5;   // seconds of sideways walking to get past a wall
constexpr double kEndPause = 1.0;    // unscaled seconds spent looking at an end screen
// Bystanders a player does not shoot: their points are not what a level is
// won with. A car in the way takes the shots: a wreck is part of the fight.
const char* const kBystanderTags[] = {"Civilian"};
// The stomp's blast hurts civilians 20 m round the robot where it lands,
// kStompLands after the press; a civilian walks a metre meanwhile.
constexpr float kStompReach = 21.5f;
constexpr double kStompLands = 0.8;  // seconds the robot stands still after pressing the stomp

// Skills by the start of their button's name ("Stomp", "StompButton"), their
// energy cost and the store key that unlocks them (empty: always usable).
struct Skill {
    const char* button;
    float energy;
    const char* unlockKey;
};
constexpr Skill kSkills[] = {{"Stomp", 2, ""}, {"Whack", 1, ""}, {"Kick", 1, "UnlockSkill1"}, {"Crouch", 1, "UnlockSkill2"}};

std::string pathOf(const GameObject& go) {
    std::string p = go.name();
    for (Transform* t = go.transform().parent(); t; t = t->parent()) p = t->gameObject().name() + "/" + p;
    return p;
}

GameObject* findActiveNamed(Transform& t, const std::string& name) {
    GameObject& go = t.gameObject();
    if (go.isDestroyed() || !go.activeInHierarchy()) return nullptr;
    if (go.name() == name) return &go;
    for (Transform* c : t.children())
        if (GameObject* f = findActiveNamed(*c, name)) return f;
    return nullptr;
}
// The first live, interactable button whose object name starts with `prefix`.
Button* findButtonStarting(const std::string& prefix) {
    for (Button* b : Engine::current().findObjectsOfType<Button>())
        if (b->isActiveAndEnabled() && b->interactable && b->gameObject().name().rfind(prefix, 0) == 0) return b;
    return nullptr;
}

GameObject* findActiveNamed(const std::string& name) {
    for (GameObject* r : Engine::current().roots())
        if (GameObject* f = findActiveNamed(r->transform(), name)) return f;
    return nullptr;
}

bool boundTo(const std::vector<ButtonBinding>& bindings, const std::string& fragment) {
    for (auto& b : bindings)
        if (b.method.find(fragment) != std::string::npos) return true;
    return false;
}

Vec3 flat(Vec3 v) {
    v.y = 0;
    return v.normalized();
}

harness::InputOutcome give(harness::InputEvent::Kind kind, const std::string& target, Vec2 axes = {}) {
    harness::InputEvent e;
    e.kind = kind;
    e.target = target;
    e.x = axes.x;
    e.y = axes.y;
    return harness::giveInput(e);
}

}  // namespace

AutoPlay::AutoPlay(int levels) : levels_(levels < 1 ? 1 : levels) {
    frameHook_ = harness::addFrameStartHook([this] { onFrameStart(); });
    traceSink_ = Trace::addSink([this](const nlohmann::json& r) {
        const std::string type = r.value("type", "");
        if (type == "points") {
            for (const char* f : {"total", "points"})
                if (r.contains(f) && r[f].is_number()) lastPoints_ = r[f].get<int>();
            // The interface's own count of enemies destroyed: one per kill
            // credited, however many tagged parts the enemy was made of.
            if (r.contains("enemies") && r["enemies"].is_number()) current_.enemiesDestroyed = r["enemies"].get<int>();
        } else if (type == "level") {
            if (r.contains("index") && r["index"].is_number_integer()) current_.level = r["index"].get<int>();
        } else if (type == "scene") {
            inLevel_ = false;  // a load (or reload) of the gameplay scene starts a new level
        }
    });
}

AutoPlay::~AutoPlay() {
    harness::removeFrameHook(frameHook_);
    Trace::removeSink(traceSink_);
}

std::string AutoPlay::summary() const {
    std::string out;
    for (auto& r : results_) {
        char line[160];
        std::snprintf(line, sizeof line, "level %d: %s, %d points, %.1f s, %d enemies destroyed\n", r.level + 1,
                      r.playing ? "playing" : r.won ? "won" : "lost", r.points, r.seconds, r.enemiesDestroyed);
        out += line;
    }
    if (!stuck_.empty()) out += "stuck: " + stuck_ + "\n";
    return out;
}

void AutoPlay::startLevel() {
    inLevel_ = true;
    endedAt_ = -1;
    Store& s = Store::instance();
    current_ = {};
    current_.level = s.getInt("FreeMode") == 1 ? kFreeModeLevel : s.getInt("CurrentLevel");
    levelStart_ = Time::time();
    lastPoints_ = 0;
    joystickPath_.clear();
    firePath_.clear();
    fireHeld_ = false;
    lastAxes_ = {};
    waypoint_ = Ref<GameObject>();
    lastPosTime_ = Time::time();
    detourUntil_ = -1;
    forms_.startLevel(current_.level, Time::time());
    detourEnded_ = -10;
    detourTries_ = 0;
    stompUntil_ = -1;
    backOffUntil_ = -1;
    lastTransformTap_ = -10;
    ram_.startLevel();
    fight_.startLevel();
    fight_.findHazards();
}

void AutoPlay::finishRun() {
    if (done() || !inLevel_ || endedAt_ >= 0 || !stuck_.empty() || current_.level != kFreeModeLevel) return;
    current_.playing = true;
    current_.points = lastPoints_;
    current_.seconds = Time::time() - levelStart_;
    results_.push_back(current_);
}

void AutoPlay::endLevel(bool won) {
    releaseAll();
    current_.won = won;
    current_.points = lastPoints_;
    current_.seconds = Time::time() - levelStart_;
    results_.push_back(current_);
    endedAt_ = endScreenSince_ = Time::unscaledTime();
    if (Trace::enabled())
        Trace::emit("autoplay", {{"level", current_.level},
                                 {"result", won ? "won" : "lost"},
                                 {"points", current_.points},
                                 {"seconds", current_.seconds},
                                 {"enemies_destroyed", current_.enemiesDestroyed}});
}

void AutoPlay::onFrameStart() {
    if (!Engine::exists()) return;
    Engine& eng = Engine::current();
    if (eng.activeSceneName() != "GamePlay") return;
    GameObject* win = findActiveNamed("WinDialouge");
    GameObject* lose = findActiveNamed("LoseDialouge");
    if (!inLevel_) {
        if (win || lose) return;  // the end screen of a level the bot did not see start
        startLevel();
    }
    if (endedAt_ < 0 && (win || lose)) endLevel(win != nullptr);
    if (endedAt_ >= 0) {
        if (Time::unscaledTime() - endedAt_ < kEndPause) return;
        if (done()) {
            eng.quit();
            return;
        }
        // On from the screen: the next level after a win, the same level again after a loss.
        std::string why = "no next-level or restart button on the end screen";
        if (win) why = clickNamedIn(*win, {"NextLevel", "Restart"});
        else if (lose) why = clickNamedIn(*lose, {"Restart"});
        if (Time::unscaledTime() - endScreenSince_ > kGiveUpAfter) {
            giveUp("cannot go on from the end screen" + (why.empty() ? std::string() : ": " + why));
            return;
        }
        endedAt_ = Time::unscaledTime();  // try again a little later if the click did not take
        return;
    }
    if (Time::timeScale() == 0) {
        if (pausedSince_ < 0) pausedSince_ = Time::unscaledTime();
        if (forms_.onStopped(Time::unscaledTime())) {
            pausedSince_ = Time::unscaledTime();  // watching the unlock video: not stuck
            return;
        }
        if (closePopups()) releaseAll();
        if (Time::unscaledTime() - pausedSince_ > kGiveUpAfter)
            giveUp("the game stays stopped (time scale 0) and nothing on screen closes what stopped it");
        return;
    }
    pausedSince_ = -1;
    if (forms_.changeDue(Time::time())) {
        releaseAll();
        forms_.press(Time::time());
        return;
    }
    GameObject* player = eng.findWithTag("Player");
    if (!player) {
        releaseAll();
        return;
    }
    steer(*player);
}

void AutoPlay::steer(GameObject& player) {
    Engine& eng = Engine::current();
    const Vec3 pos = player.transform().position();
    const double now = Time::time();
    // The robot's ways of fighting (AutoPlayFight) are for its guns; the
    // crocodile walks up to its enemy (AutoPlayForms fights it).
    // (A scene without the form buttons has the robot only.)
    const AutoPlayForms::Form form = AutoPlayForms::form();
    const bool robotForm = form == AutoPlayForms::Form::Robot || form == AutoPlayForms::Form::Changing;

    // The enemy to fight (AutoPlayFight).
    std::vector<GameObject*> enemies;
    for (const char* tag : kEnemyTags) {
        for (GameObject* e : eng.findAllWithTag(tag)) {
            enemies.push_back(e);
        }
    }
    const AutoPlayFight::Target fight = fight_.pick(enemies, pos, kChaseRange, lastPoints_);
    GameObject* target = fight.object;

    // Gunners answer only to the car's ram (AutoPlayRam): into the car when
    // one is the nearest thing to fight, back into the robot when none is left.
    float gunnerDistance = 0;
    GameObject* gunner = ram_.nearestGunner(enemies, pos, &gunnerDistance);
    if (AutoPlayRam::isCar(player)) {
        // In the car for a gunner, or for the forms' plan: either way a
        // gunner near is rammed; with none, the car rams what else there is.
        driveCar(player, gunner ? gunner : carTarget(enemies, pos), enemies);
        return;
    }
    ramRide_ = false;
    // Not with a zombie coming: it would bite the car, which cannot hurt it.
    if (form == AutoPlayForms::Form::Robot && gunner && gunnerDistance < kRamWithin &&
        (!target || gunnerDistance < fight.distance) && !zombieWithin(enemies, pos, kZombieClear)) {
        setFire(false);
        drag(0, 0);
        if (tapTransformation(kToCar)) {
            ram_.reset();
            ramRide_ = true;
        }
        return;
    }

    // Where to go: the enemy, else a street point, changed when reached or after a while.
    Vec3 goal = pos;
    Vec3 due;
    const bool waiting = robotForm && fight_.waitForReplacement(pos, fight, due);
    if (waiting) {
        goal = due;  // turned to where the next one will appear
    } else if (target) {
        // The robot lines its guns up; the crocodile goes for the enemy itself.
        goal = robotForm ? AutoPlayFight::aimPoint(fight, pos) : target->transform().position();
    } else {
        GameObject* wp = waypoint_.get();
        // A street point is passed when near, or when as near as a crush
        // plate beside it lets the robot come.
        if (wp) {
            float left = (wp->transform().position() - pos).length();
            bool byPlate = fight_.nearHazard(wp->transform().position()) && left < AutoPlayFight::kHazardClearance + 3;
            if (now - waypointSince_ > kWaypointFor || left < 3 || byPlate) wp = nullptr;
        }
        if (!wp) {
            // A street point picked by the frame number: no random draw of the game's.
            std::vector<GameObject*> points = eng.findAllWithTag("waypoint");
            size_t pick = points.empty() ? 0 : static_cast<size_t>(Time::frameCount()) % points.size();
            wp = points.empty() ? nullptr : points[pick];
            waypoint_ = wp ? Ref<GameObject>(wp) : Ref<GameObject>();
            waypointSince_ = now;
        }
        if (wp) goal = wp->transform().position();
    }
    Vec3 dir = goal - pos;
    dir.y = 0;
    float dist = dir.length();
    dir = dir.normalized();
    // Too close to shoot (the shots would start inside it): back off first.
    if (robotForm && target && fight.distance < AutoPlayFight::kTooClose && now >= backOffUntil_)
        backOffUntil_ = now + kBackOffFor;
    const bool backingOff = target && now < backOffUntil_;
    // Near enough for its kind, or in range with nothing in the way: stand
    // and turn to it.
    // Waiting for a replacement: not on the very spot, where it would
    // appear too close to shoot.
    const bool makingRoom = waiting && dist < AutoPlayFight::kWaitFrom;
    const bool standing = (waiting && !makingRoom) || (robotForm && target && !backingOff &&
                          (fight.distance < AutoPlayFight::standOff(fight.kind) ||
                           fight.distance < AutoPlayFight::fireRange(fight.kind) - 5) &&
                          AutoPlayFight::clearShot(player, *target));
    const Vec3 offPlate = fight_.stepOff(pos);
    const bool steppingOff = offPlate.length() > 0;
    if (steppingOff) {
        dir = offPlate;  // first of all, off a crush plate
    } else if (backingOff || makingRoom) {
        dir = -dir;
    } else if (!standing) {
        // Along the streets, round the crush plates on the way.
        dir = fight_.wayTo(pos, goal);
        dir = fight_.avoidHazards(pos, dir, std::min(dist, 15.0f));
    }

    // Against a wall: walk sideways for a moment, alternating sides.
    if (now - lastPosTime_ >= kStuckAfter) {
        Vec3 moved = pos - lastPos_;
        moved.y = 0;
        if (moved.length() < 0.5f && lastAxes_.length() > 0.5f && now >= detourUntil_) {
            // Stuck again right after a detour: the wall is longer than that
            // (a block of the city), so the next one, the other way, is longer.
            const bool again = now - detourEnded_ < 2 * kStuckAfter;
            detourTries_ = again ? std::min(detourTries_ + 1, 3) : 0;
            detourSide_ = -detourSide_;
            detourUntil_ = now + kDetourFor * (1 + detourTries_);
            detourEnded_ = detourUntil_;
        }
        lastPos_ = pos;
        lastPosTime_ = now;
    }
    if (now < detourUntil_) {
        // Sideways first; boxed in on both sides (a car stopped beside it, one
        // behind), it backs out aslant the way it came.
        const Vec3 side{dir.z * detourSide_, 0, -dir.x * detourSide_};
        dir = detourTries_ >= 2 ? (side - dir * 1.5f).normalized() : side;
    }
    dir = fight_.keepOff(pos, dir);  // a detour too

    // The joystick is camera-relative: forward is the camera's view on the ground.
    Vec3 fwd{0, 0, 1}, right{1, 0, 0};
    if (Camera* cam = Camera::main()) {
        fwd = flat(cam->transform().forward());
        right = flat(cam->transform().right());
    }
    Vec2 axes{Vec3::dot(dir, right), Vec3::dot(dir, fwd)};
    axes = axes.normalized() * std::min(1.0f, axes.length());
    // Near enough for its kind: a light push only turns the robot to face it.
    if (standing && !steppingOff && now >= detourUntil_) axes = axes * kTurnOnly;
    if (!robotForm && target && dist < 2.5f && now >= detourUntil_) axes = {};  // close enough: stand and fight
    if (now < stompUntil_) axes = {};  // the stomp lands where the robot stood when it was pressed
    drag(axes.x, axes.y);

    // Fire while the line of fire crosses the enemy, and no bystander stands first in it.
    const bool lined = !backingOff && AutoPlayFight::onTarget(fight, pos, flat(player.transform().forward())) &&
                       clearShot(player, *target);
    setFire(lined);
    // The crocodile's weapons: an enemy ahead within reach.
    bool ahead = false;
    if (target && dist < kFireRange) {
        Vec3 to = target->transform().position() - pos;
        to.y = 0;
        ahead = Vec3::dot(flat(player.transform().forward()), to.normalized()) > kFireCone && clearShot(player, *target);
    }
    forms_.fight(ahead, target ? dist : 1e9f, now);

    // A melee skill when an enemy is close, the button is ready and the energy allows.
    if (target && dist < kMeleeRange && now - lastSkill_ >= kSkillEvery) {
        float energy = 0;
        for (Slider* s : eng.findObjectsOfType<Slider>())
            if (s->maxValue() == 20) energy = s->value();  // the energy bar holds 20 at most
        const bool bystanders = bystanderWithin(pos, kStompReach);
        for (const Skill& sk : kSkills) {
            if (energy < sk.energy) continue;
            // The stomp would flatten the civilians around; a kick or a whack those right beside.
            if (std::string(sk.button) == "Stomp" ? bystanders : bystanderWithin(pos, kMeleeRange)) continue;
            if (*sk.unlockKey && Store::instance().getInt(sk.unlockKey) != 1) continue;  // locked: it would open a pop-up
            Button* btn = findButtonStarting(sk.button);
            if (!btn) continue;
            if (give(harness::InputEvent::Kind::Click, pathOf(btn->gameObject())).result == harness::InputResult::Ok) {
                lastSkill_ = now;
                if (std::string(sk.button) == "Stomp") stompUntil_ = now + kStompLands;
                break;
            }
        }
    }
}

bool AutoPlay::clearShot(GameObject& player, GameObject& target) const {
    // Along the shot from chest height: what stands first between the robot
    // and its target. Anything but a bystander is fine (a wall just takes the shot).
    const Vec3 from = player.transform().position() + Vec3{0, 1.4f, 0};
    const Vec3 to = target.transform().position() + Vec3{0, 1.2f, 0};
    const Vec3 d = to - from;
    const Transform* self = &player.transform();
    for (const RaycastHit& h : Physics::raycastAll(from, d.normalized(), d.length(), false)) {
        if (!h.collider) continue;
        GameObject& hit = h.collider->gameObject();
        if (hit.transform().isChildOf(*self) || &hit.transform() == self) continue;
        if (&hit == &target || hit.transform().isChildOf(target.transform())) return true;
        for (const char* tag : kBystanderTags)
            if (hit.compareTag(tag)) return false;
    }
    return true;
}

bool AutoPlay::bystanderWithin(const Vec3& at, float radius) const {
    for (GameObject* c : Engine::current().findAllWithTag("Civilian"))
        if ((c->transform().position() - at).length() < radius) return true;
    return false;
}

GameObject* AutoPlay::carTarget(const std::vector<GameObject*>& enemies, const Vec3& from) {
    // Zombies answer only to bullets' tracers: the car does not ram them (it
    // would only be bitten).
    GameObject* best = nullptr;
    float bestD = 1e9f;
    for (GameObject* e : enemies) {
        const AutoPlayFight::Kind k = AutoPlayFight::kindOf(*e);
        if (k == AutoPlayFight::Kind::Zombie || k == AutoPlayFight::Kind::Gunner) continue;
        const float d = Vec3::distance(e->transform().position(), from);
        if (d < bestD) {
            bestD = d;
            best = e;
        }
    }
    return best;
}

void AutoPlay::driveCar(GameObject& car, GameObject* aim, const std::vector<GameObject*>& enemies) {
    const Vec3 pos = car.transform().position();
    setFire(carShot(car, enemies));
    const bool gunnerNear = aim && AutoPlayFight::kindOf(*aim) == AutoPlayFight::Kind::Gunner &&
                            Vec3::distance(aim->transform().position(), pos) < kRamWithin + 20;
    // A ride of the bot's own ends with its gunner, or when a zombie comes
    // up (the robot's guns deal with it); the forms' plan ends its rides
    // itself.
    if (ramRide_ && (!gunnerNear || zombieWithin(enemies, pos, kZombieNearCar))) {
        drag(0, -1);  // brake
        if (tapTransformation(kToRobot)) ramRide_ = false;
        return;
    }
    if (!aim) {
        drag(0, -1);
        return;
    }
    // The ram fells gunners and hurts tanks; robots are the guns' work.
    const bool ram = AutoPlayFight::kindOf(*aim) != AutoPlayFight::Kind::Robot;
    AutoPlayRam::Drive d = ram_.driveAt(car, *aim, fight_, ram ? 0 : kCarShootFrom);
    drag(d.steer, d.pedal);
}

bool AutoPlay::zombieWithin(const std::vector<GameObject*>& enemies, const Vec3& at, float radius) {
    for (GameObject* e : enemies)
        if (AutoPlayFight::kindOf(*e) == AutoPlayFight::Kind::Zombie && Vec3::distance(e->transform().position(), at) < radius)
            return true;
    return false;
}

bool AutoPlay::carShot(GameObject& car, const std::vector<GameObject*>& enemies) const {
    // The car's guns fire the robot's bullets straight ahead: held while an
    // enemy they can hurt (not a gunner) is dead ahead and in reach, with
    // no bystander first in the line.
    const Vec3 pos = car.transform().position();
    const Vec3 fwd = flat(car.transform().forward());
    for (GameObject* e : enemies) {
        const AutoPlayFight::Kind k = AutoPlayFight::kindOf(*e);
        if (k == AutoPlayFight::Kind::Gunner) continue;
        Vec3 to = e->transform().position() - pos;
        to.y = 0;
        const float along = Vec3::dot(to, fwd);
        if (along <= 0 || along > kCarGunReach) continue;
        if (std::abs(Vec3::dot(to, Vec3{fwd.z, 0, -fwd.x})) > (k == AutoPlayFight::Kind::Tank ? 1.8f : 0.9f)) continue;
        if (clearShot(car, *e)) return true;
    }
    return false;
}

bool AutoPlay::tapTransformation(int change) {
    if (Time::time() - lastTransformTap_ < kTransformTapEvery) return false;
    for (Button* b : Engine::current().findObjectsOfType<Button>()) {
        if (!b->isActiveAndEnabled() || !b->interactable) continue;
        for (const ButtonBinding& on : b->onClick)
            if (on.method == "Transformation" && on.arg.kind == Arg::Kind::Int && on.arg.i == change) {
                lastTransformTap_ = Time::time();
                return give(harness::InputEvent::Kind::Click, pathOf(b->gameObject())).result == harness::InputResult::Ok;
            }
    }
    return false;
}

void AutoPlay::drag(float x, float y) {
    Joystick* stick = nullptr;
    for (Joystick* j : Engine::current().findObjectsOfType<Joystick>())
        if (j->isActiveAndEnabled()) {
            stick = j;
            break;
        }
    std::string path = stick ? pathOf(stick->gameObject()) : std::string();
    if (path != joystickPath_ && !joystickPath_.empty()) {
        give(harness::InputEvent::Kind::DragEnd, joystickPath_);  // the form changed: its joystick did too
        lastAxes_ = {};
    }
    joystickPath_ = path;
    if (path.empty()) return;
    Vec2 a{x, y};
    // Unchanged within a few degrees (also for the light push that only turns).
    const float tolerance = 0.05f * std::max(0.1f, a.length());
    if ((a - lastAxes_).length() < tolerance && (a.length() > 0 || lastAxes_.length() == 0)) return;
    if (a.length() == 0) give(harness::InputEvent::Kind::DragEnd, path);
    else give(harness::InputEvent::Kind::Drag, path, a);
    lastAxes_ = a;
}

void AutoPlay::setFire(bool on) {
    if (on == fireHeld_) return;
    if (!on) {
        give(harness::InputEvent::Kind::Release, firePath_);
        fireHeld_ = false;
        return;
    }
    for (HoldButton* h : Engine::current().findObjectsOfType<HoldButton>()) {
        if (!h->isActiveAndEnabled()) continue;
        if (!boundTo(h->onHold, "Fire") && !boundTo(h->onPress, "Fire") &&
            h->virtualButton.find("Fire") == std::string::npos && h->gameObject().name().find("Fire") == std::string::npos)
            continue;
        firePath_ = pathOf(h->gameObject());
        fireHeld_ = give(harness::InputEvent::Kind::Press, firePath_).result == harness::InputResult::Ok;
        return;
    }
}

void AutoPlay::releaseAll() {
    forms_.release();
    if (fireHeld_) give(harness::InputEvent::Kind::Release, firePath_);
    fireHeld_ = false;
    if (!joystickPath_.empty() && lastAxes_.length() > 0) give(harness::InputEvent::Kind::DragEnd, joystickPath_);
    lastAxes_ = {};
}

std::string AutoPlay::clickNamedIn(GameObject& root, const std::vector<std::string>& methods) {
    for (const std::string& m : methods)
        for (Button* b : root.getComponentsInChildren<Button>())
            if (b->isActiveAndEnabled() && b->interactable && boundTo(b->onClick, m))
                return give(harness::InputEvent::Kind::Click, pathOf(b->gameObject())).reason;
    return "no button for " + methods.front() + " on '" + root.name() + "'";
}

void AutoPlay::giveUp(const std::string& why) {
    // A tester's tool never hangs: it says where it stopped and ends the run.
    stuck_ = why;
    Log::error("autoplay: " + why);
    if (Trace::enabled()) Trace::emit("autoplay_stuck", {{"reason", why}});
    releaseAll();
    Engine::current().quit();
}

bool AutoPlay::closePopups() {
    // A pop-up that stops the game (skill unlock, energy refill) or a pause the
    // bot did not ask for: close it the way a player would, once a second,
    // with the button that hides it (or resumes), never the advert's.
    if (Time::unscaledTime() - lastPopupClick_ < 1.0) return false;
    for (Button* b : Engine::current().findObjectsOfType<Button>()) {
        if (!b->isActiveAndEnabled() || !b->interactable) continue;
        bool closes = false;
        for (auto& binding : b->onClick)
            closes |= binding.method.rfind("hide", 0) == 0 || binding.method == "Resume" ||
                      binding.method.find("Close") != std::string::npos;
        if (!closes) continue;
        lastPopupClick_ = Time::unscaledTime();
        give(harness::InputEvent::Kind::Click, pathOf(b->gameObject()));
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// --autoplay [--levels N]
namespace {
struct AutoPlayOptions {
    bool on = false;
    int levels = 1;
    bool levelsGiven = false;
    std::unique_ptr<AutoPlay> bot;
};
AutoPlayOptions& options() {
    static AutoPlayOptions o;
    return o;
}

[[maybe_unused]] const bool registered = [] {
    OptionRegistry::add({"--autoplay", "", "let the bot play: it stops at the end of a level (see --levels)",
                         [](const std::string&, AppOptions&, std::string*) {
                             options().on = true;
                             return true;
                         }});
    OptionRegistry::add({"--levels", "N", "with --autoplay: play N level ends, going on from each end screen",
                         [](const std::string& v, AppOptions&, std::string* e) {
                             char* end = nullptr;
                             long n = std::strtol(v.c_str(), &end, 10);
                             if (v.empty() || *end != '\0' || n < 1 || n > 10000) {
                                 *e = "--levels needs a whole number from 1 to 10000, got '" + v + "'";
                                 return false;
                             }
                             options().levels = static_cast<int>(n);
                             options().levelsGiven = true;
                             return true;
                         }});
    AppHooks::onStart([](Engine&, const AppOptions&) -> int {
        AutoPlayOptions& o = options();
        if (o.levelsGiven && !o.on) {
            std::fprintf(stderr, "voltarine: --levels is only meaningful with --autoplay\n");
            return 2;
        }
        if (o.on) {
            o.bot = std::make_unique<AutoPlay>(o.levels);
            // A run that ends before the finish hook (a scene that does not
            // load) leaves the bot to the exit: it must go before the frame
            // hooks and trace sinks it holds, made after these options.
            std::atexit([] { options().bot.reset(); });
        }
        return 0;
    });
    AppHooks::onFinish([](Engine&, const AppOptions&) {
        AutoPlayOptions& o = options();
        if (!o.bot) return;
        o.bot->finishRun();
        std::string s = o.bot->summary();
        std::printf("autoplay summary (%zu of %d level%s played):\n%s", o.bot->results().size(), o.levels,
                    o.levels == 1 ? "" : "s", s.empty() ? "no level reached its end\n" : s.c_str());
        std::fflush(stdout);
        if (!o.bot->done()) AppHooks::setExitStatus(1);  // a soak run that did not finish its levels fails
        o.bot.reset();
    });
    return true;
}();
}  // namespace

}  // namespace game
