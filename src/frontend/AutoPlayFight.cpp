#include "frontend/AutoPlayFight.h"

#include <algorithm>
#include <cmath>

#include "actors/EnemyFireGrounded.h"
#include "actors/EnemyTank.h"
#include "actors/ZombieAI.h"
#include "combat/Destroy.h"
#include "combat/Projectile.h"
#include "platform/Time.h"
#include "platform/nav/NavigationSystem.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"

using namespace engine;

namespace game {

AutoPlayFight::Kind AutoPlayFight::kindOf(const GameObject& e) {
    // Tagged parts ("RobotEnemy" heads) answer for the body above them.
    const GameObject* body = &e;
    if (Transform* p = e.transform().parent(); p && e.compareTag("RobotEnemy")) body = &p->gameObject();
    if (body->getComponent<EnemyFireGrounded>()) return Kind::Gunner;
    if (body->getComponent<EnemyTank>()) return Kind::Tank;
    if (body->getComponent<ZombieAI>()) return Kind::Zombie;
    return Kind::Robot;
}

namespace {
bool isEnemy(const GameObject& go) {
    return go.compareTag("Enemy") || go.compareTag("RobotEnemy") || go.compareTag("EnemyTank");
}

// Tagged parts ("RobotEnemy" heads) stand for the body above them.
GameObject* bodyOf(GameObject* e) {
    if (e && e->compareTag("RobotEnemy") && e->transform().parent()) return &e->transform().parent()->gameObject();
    return e;
}
}  // namespace

void AutoPlayFight::startLevel() {
    aside_.clear();
    seen_.clear();
    due_.clear();
    chasing_ = Ref<GameObject>();
    path_.clear();
    pathAt_ = -10;
}

void AutoPlayFight::noteArrivals(const std::vector<GameObject*>& enemies, double now) {
    std::erase_if(due_, [&](const Due& d) { return now >= d.until; });
    std::vector<GameObject*> bodies;
    for (GameObject* e : enemies) bodies.push_back(bodyOf(e));
    // Gone from the city (destroyed, its wreck left): a replacement is due
    // where it first appeared.
    std::erase_if(seen_, [&](const Seen& s) {
        GameObject* b = s.body.get();
        if (b && !b->isDestroyed() && std::find(bodies.begin(), bodies.end(), b) != bodies.end()) return false;
        due_.push_back({s.at, now + kReplacedWithin});
        return true;
    });
    for (GameObject* b : bodies) {
        if (std::any_of(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.body.get() == b; })) continue;
        seen_.push_back({b, b->transform().position()});
    }
}

bool AutoPlayFight::waitForReplacement(const Vec3& from, const Target& target, Vec3& at) const {
    if (target.object && target.distance < kWaitUnlessWithin) return false;
    for (const Due& d : due_) {
        Vec3 to = d.at - from;
        to.y = 0;
        if (to.length() < kWaitWithin) {
            at = d.at;
            return true;
        }
    }
    return false;
}

AutoPlayFight::Target AutoPlayFight::pick(const std::vector<GameObject*>& enemies, const Vec3& from, float range,
                                          int points) {
    const double now = Time::time();
    noteArrivals(enemies, now);
    std::erase_if(aside_, [&](const Aside& a) { return !a.enemy || now >= a.until; });
    auto isAside = [&](const GameObject* e) {
        const GameObject* body = e->transform().parent() && e->compareTag("RobotEnemy") ? &e->transform().parent()->gameObject() : e;
        for (const Aside& a : aside_)
            if (a.enemy.get() == e || a.enemy.get() == body) return true;
        return false;
    };
    Target best;
    float bestD2 = range * range;
    // With nothing else to go for, the ones left aside are tried again.
    bool others = false;
    for (GameObject* e : enemies) others |= kindOf(*e) != Kind::Gunner && !isAside(e);
    for (GameObject* e : enemies) {
        Kind k = kindOf(*e);
        if (k == Kind::Gunner || (others && isAside(e))) continue;
        Vec3 d = e->transform().position() - from;
        d.y = 0;
        float d2 = Vec3::dot(d, d);
        // A tank is worth a walk: it is taken over a robot up to twice as
        // far, and first of all when its rockets can reach the robot.
        if (k == Kind::Tank) d2 *= d2 < kTankReach * kTankReach ? 0.01f : 0.25f;
        if (d2 < bestD2) {
            bestD2 = d2;
            best = {e, k, std::sqrt(Vec3::dot(d, d))};
        }
    }
    // Points show the chase is getting somewhere; long without any within
    // reach of the guns (or very long on the way), the enemy is left aside
    // and the next one taken. The walk to a far one does not count: given
    // up half-way, the bot would cross the city back and forth for nothing.
    GameObject* body = bodyOf(best.object);
    if (body != chasing_.get() || points != pointsWhenChosen_) {
        chasing_ = body;
        chasingSince_ = chasingFrom_ = now;
        pointsWhenChosen_ = points;
    } else if (body && best.distance > fireRange(best.kind)) {
        chasingSince_ = now;
    }
    if (body && chasing_.get() == body &&
        (now - chasingSince_ > kGiveUpTargetAfter || now - chasingFrom_ > kGiveUpWalkAfter)) {
        aside_.push_back({body, now + kLeaveAsideFor});
        chasing_ = Ref<GameObject>();
    }
    return best;
}

float AutoPlayFight::standOff(Kind k) {
    switch (k) {
    case Kind::Tank: return 42;
    case Kind::Zombie: return 6;
    case Kind::Gunner: return 0;
    case Kind::Robot: break;
    }
    return 14;
}

float AutoPlayFight::fireRange(Kind k) { return k == Kind::Tank ? 60 : 40; }

float AutoPlayFight::halfWidth(Kind k) {
    switch (k) {
    case Kind::Tank: return 1.8f;
    case Kind::Zombie: return 0.45f;
    case Kind::Gunner: return 0.5f;
    case Kind::Robot: break;
    }
    return 0.7f;
}

Vec3 AutoPlayFight::aimPoint(const Target& t, const Vec3& from) {
    Vec3 at = t.object ? t.object->transform().position() : from;
    if (halfWidth(t.kind) >= kGunOffset) return at;
    Vec3 to = at - from;
    to.y = 0;
    Vec3 dir = to.normalized();
    // Turned so the left gun's line runs through the target.
    return at + Vec3{dir.z, 0, -dir.x} * kGunOffset;
}

bool AutoPlayFight::onTarget(const Target& t, const Vec3& from, const Vec3& facing) {
    if (!t.object || t.distance > fireRange(t.kind)) return false;
    Vec3 to = t.object->transform().position() - from;
    to.y = 0;
    float along = Vec3::dot(to, facing);
    if (along <= 0) return false;
    // Signed distance of the target to the right of the robot's centre line.
    float side = Vec3::dot(to, Vec3{facing.z, 0, -facing.x});
    float reach = halfWidth(t.kind) * 0.8f;
    return std::abs(side - kGunOffset) < reach || std::abs(side + kGunOffset) < reach;
}

bool AutoPlayFight::clearShot(const GameObject& shooter, const GameObject& target) {
    // Along the line of the left gun, the one the bot lines up with narrow
    // targets (and one of the two that reach wide ones), at the middle and
    // near the bottom of a bullet.
    for (float height : {1.5f, 1.37f})
        if (!clearLine(shooter, target, height)) return false;
    return true;
}

bool AutoPlayFight::clearLine(const GameObject& shooter, const GameObject& target, float height) {
    const Vec3 from = shooter.transform().position();
    Vec3 to = target.transform().position() - from;
    to.y = 0;
    const Vec3 dir = to.normalized();
    const Vec3 eye = from + Vec3{0, height, 0} - Vec3{dir.z, 0, -dir.x} * kGunOffset;
    // A gun poking into a wall fires from inside it: its shots pass through
    // the wall unseen and go astray. (An enemy there, the target itself at
    // close range, takes the shots.)
    for (Collider* c : Physics::overlapSphere(eye + dir * 1.0f, 0.2f))
        if (!c->isTrigger && !c->transform().isChildOf(shooter.transform()) && &c->transform() != &shooter.transform() &&
            !c->attachedRigidbody() && !isEnemy(c->gameObject()) && !c->transform().isChildOf(target.transform()))
            return false;
    Vec3 at = target.transform().position();
    at.y = eye.y;
    Vec3 d = at - eye;
    float len = d.length();
    if (len < 0.1f) return true;
    std::vector<RaycastHit> hits = Physics::raycastAll(eye, d / len, len, false);
    std::sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    for (const RaycastHit& h : hits) {
        if (!h.collider || h.collider->transform().isChildOf(shooter.transform()) ||
            &h.collider->transform() == &shooter.transform())
            continue;  // the robot's own body
        // Another enemy in the way takes the shots just as well.
        const GameObject& go = h.collider->gameObject();
        if (isEnemy(go)) return true;
        // Shots in flight (the robot's own among them) are no cover.
        if (go.getComponent<Projectile>()) continue;
        return false;
    }
    return true;
}

Vec3 AutoPlayFight::wayTo(const Vec3& from, const Vec3& goal) {
    Vec3 straight = goal - from;
    straight.y = 0;
    straight = straight.normalized();
    NavigationSystem* nav = NavigationSystem::get();
    if (!nav || !nav->hasMesh()) return straight;
    const double now = Time::time();
    if (path_.empty() || now - pathAt_ > 1.0 || Vec3::distance(goal, pathGoal_) > 3) {
        if (!nav->findPath(from, goal, path_)) path_.clear();
        pathGoal_ = goal;
        pathAt_ = now;
    }
    // The first corner not yet reached (the first of all is where the path
    // was found from). A corner counts as reached a little before the robot
    // is on it, unless the way on to the next one is walled: the robot
    // pressed against a building's face is off the mesh, nearer the wall
    // than the corner at its end, and must step out to that corner first.
    Vec3 way = straight;
    for (size_t i = 1; i < path_.size(); ++i) {
        Vec3 d = path_[i] - from;
        d.y = 0;
        if (d.length() > 1.5f) {
            way = d.normalized();
            if (i > 1 && walled(from, path_[i])) {
                Vec3 back = path_[i - 1] - from;
                back.y = 0;
                if (back.length() > 0.2f) way = back.normalized();
            }
            break;
        }
    }
    return way;
}

bool AutoPlayFight::walled(const Vec3& from, const Vec3& to) {
    Vec3 d = to - from;
    d.y = 0;
    const float len = d.length();
    if (len < 0.1f) return false;
    // At knee height: kerbs and wrecks are stepped over or pushed aside.
    for (const RaycastHit& h : Physics::raycastAll(from + Vec3{0, 0.6f, 0}, d / len, len, false)) {
        if (!h.collider || h.collider->attachedRigidbody()) continue;  // what moves is no wall
        Transform* root = h.collider->transform().root();
        if (root && root->gameObject().compareTag("Player")) continue;
        return true;
    }
    return false;
}

void AutoPlayFight::findHazards() {
    hazards_.clear();
    for (Destroy* d : Engine::current().findObjectsOfType<Destroy>()) {
        GameObject& go = d->gameObject();
        const Collider* c = go.getComponent<Collider>();
        if (!c || !c->isTrigger) continue;  // a ram on a vehicle is solid
        hazards_.push_back({go.transform().position()});
    }
}

Vec3 AutoPlayFight::stepOff(const Vec3& from) const {
    for (const Hazard& h : hazards_) {
        Vec3 away = from - h.at;
        away.y = 0;
        if (away.length() < kHazardStepOff) return away.length() > 1e-3f ? away.normalized() : Vec3{1, 0, 0};
    }
    return {};
}

Vec3 AutoPlayFight::keepOff(const Vec3& from, Vec3 dir) const {
    for (const Hazard& h : hazards_) {
        Vec3 away = from - h.at;
        away.y = 0;
        const float d = away.length();
        if (d >= kHazardKeepOff || d < 1e-3f) continue;
        away = away / d;
        // No step nearer the plate: only along its edge, or away.
        const float toward = -Vec3::dot(dir, away);
        if (toward > 0) dir = dir + away * toward;
        if (dir.length() < 0.2f) dir = away;
        dir = dir.normalized();
    }
    return dir;
}

bool AutoPlayFight::nearHazard(const Vec3& at) const {
    for (const Hazard& h : hazards_) {
        Vec3 d = at - h.at;
        d.y = 0;
        if (d.length() < kHazardClearance + 1) return true;
    }
    return false;
}

Vec3 AutoPlayFight::avoidHazards(const Vec3& from, Vec3 dir, float dist) {
    for (Hazard& h : hazards_) {
        Vec3 to = h.at - from;
        to.y = 0;
        float along = Vec3::dot(to, dir);
        Vec3 right{dir.z, 0, -dir.x};
        float side = Vec3::dot(to, right);
        if (along < -1 || along > dist + kHazardClearance || std::abs(side) >= kHazardClearance) {
            h.side = 0;
            continue;
        }
        // Pass on the side away from the plate, and keep to it: head for the
        // point beside the plate at the clearance.
        if (h.side == 0) h.side = side > 0 ? -1.0f : 1.0f;
        Vec3 beside = to + right * (h.side * (kHazardClearance + 0.5f));
        return beside.normalized();
    }
    return dir;
}

}  // namespace game
