#include "frontend/AutoPlay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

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
constexpr float kChaseRange = 80;    // metres: beyond this the bot walks the streets
constexpr float kFireRange = 35;     // metres
constexpr float kFireCone = 0.94f;   // cos of the half-angle "ahead" (about 20 degrees)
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
constexpr float kHazardClear = 4.5f; // metres kept from a crusher's centre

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
                      r.won ? "won" : "lost", r.points, r.seconds, r.enemiesDestroyed);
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
    current_.level = s.getInt("FreeMode") == 1 ? 30 : s.getInt("CurrentLevel");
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
    hazards_.clear();
    hazardsFound_ = false;
    stompUntil_ = -1;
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

    // The nearest enemy.
    GameObject* target = nullptr;
    float best = kChaseRange * kChaseRange;
    for (const char* tag : kEnemyTags) {
        for (GameObject* e : eng.findAllWithTag(tag)) {
            Vec3 d = e->transform().position() - pos;
            d.y = 0;
            float d2 = Vec3::dot(d, d);
            if (d2 < best) {
                best = d2;
                target = e;
            }
        }
    }

    // Where to go: the enemy, else a street point, changed when reached or after a while.
    Vec3 goal = pos;
    if (target) {
        goal = target->transform().position();
    } else {
        GameObject* wp = waypoint_.get();
        if (wp && (now - waypointSince_ > kWaypointFor || (wp->transform().position() - pos).length() < 3)) wp = nullptr;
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
    dir = avoidHazards(pos, dir);

    // The joystick is camera-relative: forward is the camera's view on the ground.
    Vec3 fwd{0, 0, 1}, right{1, 0, 0};
    if (Camera* cam = Camera::main()) {
        fwd = flat(cam->transform().forward());
        right = flat(cam->transform().right());
    }
    Vec2 axes{Vec3::dot(dir, right), Vec3::dot(dir, fwd)};
    if (target && dist < 2.5f && now >= detourUntil_) axes = {};  // close enough: stand and fight
    if (now < stompUntil_) axes = {};  // the stomp lands where the robot stood when it was pressed
    axes = axes.normalized() * std::min(1.0f, axes.length());
    drag(axes.x, axes.y);

    // Fire while an enemy is ahead and in range.
    bool ahead = false;
    if (target && dist < kFireRange) {
        Vec3 facing = flat(player.transform().forward());
        Vec3 to = target->transform().position() - pos;
        to.y = 0;
        ahead = Vec3::dot(facing, to.normalized()) > kFireCone && clearShot(player, *target);
    }
    setFire(ahead);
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

Vec3 AutoPlay::avoidHazards(const Vec3& pos, Vec3 dir) {
    if (!hazardsFound_) {
        // The crushers stand where the level put them; found once a level, by name.
        hazardsFound_ = true;
        std::vector<GameObject*> stack(Engine::current().roots().begin(), Engine::current().roots().end());
        while (!stack.empty()) {
            GameObject* g = stack.back();
            stack.pop_back();
            if (g->isDestroyed() || !g->activeInHierarchy()) continue;
            if (g->name().rfind("Crusher", 0) == 0) hazards_.emplace_back(g);
            for (Transform* c : g->transform().children()) stack.push_back(&c->gameObject());
        }
    }
    for (auto& r : hazards_) {
        GameObject* h = r.get();
        if (!h) continue;
        Vec3 away = pos - h->transform().position();
        away.y = 0;
        const float d = away.length();
        if (d >= kHazardClear || d < 1e-3f) continue;
        away = away / d;
        // Walk along its edge instead of onto it, and out when already close.
        const float toward = -Vec3::dot(dir, away);
        if (toward > 0) dir = dir + away * toward;
        dir = (dir + away * ((kHazardClear - d) / kHazardClear)).normalized();
    }
    return dir;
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
    if ((a - lastAxes_).length() < 0.05f && (a.length() > 0 || lastAxes_.length() == 0)) return;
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
        if (o.on) o.bot = std::make_unique<AutoPlay>(o.levels);
        return 0;
    });
    AppHooks::onFinish([](Engine&, const AppOptions&) {
        AutoPlayOptions& o = options();
        if (!o.bot) return;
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
