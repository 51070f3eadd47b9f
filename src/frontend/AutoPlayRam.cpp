#include "frontend/AutoPlayRam.h"

#include <algorithm>
#include <cmath>

#include "frontend/AutoPlayFight.h"
#include "platform/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"

using namespace engine;

namespace game {

bool AutoPlayRam::isCar(const GameObject& player) { return player.name() == "PlayerCar"; }

GameObject* AutoPlayRam::nearestGunner(const std::vector<GameObject*>& enemies, const Vec3& from, float* distance) const {
    GameObject* best = nullptr;
    float bestD = 1e9f;
    const double now = Time::time();
    for (GameObject* e : enemies) {
        if (AutoPlayFight::kindOf(*e) != AutoPlayFight::Kind::Gunner) continue;
        if (std::any_of(aside_.begin(), aside_.end(), [&](const Aside& a) { return a.gunner.get() == e && now < a.until; }))
            continue;
        // A fallen gunner hides its health bar and lies there a moment.
        Transform* bar = e->transform().find("HealthBar");
        if (bar && !bar->gameObject().activeSelf()) continue;
        Vec3 d = e->transform().position() - from;
        d.y = 0;
        if (d.length() < bestD) {
            bestD = d.length();
            best = e;
        }
    }
    if (distance) *distance = bestD;
    return best;
}

void AutoPlayRam::startLevel() {
    reset();
    aside_.clear();
}

void AutoPlayRam::reset() {
    pushingSince_ = -1;
    reverseUntil_ = turnInUntil_ = sidestepUntil_ = -1;
    stops_ = 0;
    gunner_ = Ref<GameObject>();
}

AutoPlayRam::Drive AutoPlayRam::steerTo(const GameObject& car, const Vec3& dir, float speedLimit) {
    Vec3 fwd = car.transform().forward();
    fwd.y = 0;
    fwd = fwd.normalized();
    const Vec3 right{fwd.z, 0, -fwd.x};
    // Steer by the angle between the car's nose and the way; fast on the
    // straight, slow through a turn (a fast car does not turn, it slides).
    float angle = std::atan2(Vec3::dot(dir, right), Vec3::dot(dir, fwd));
    const float turn = std::abs(angle);
    float wanted = turn < 0.25f ? speedLimit : turn < 0.9f ? kTurnSpeed : kSharpTurnSpeed;
    wanted = std::min(wanted, speedLimit);
    float pedal = speed_ < wanted ? 1.0f : speed_ > wanted + 3 ? -1.0f : 0.0f;
    return {std::clamp(angle / 0.6f, -1.0f, 1.0f), pedal};
}

bool AutoPlayRam::openLine(const Vec3& from, const Vec3& to, const GameObject& gunner) {
    // At bumper height: a building or a wall between the car and the gunner.
    Vec3 d = to - from;
    d.y = 0;
    const float len = d.length();
    if (len < 0.5f) return true;
    for (const RaycastHit& h : Physics::raycastAll(from + Vec3{0, 0.5f, 0}, d / len, len, false)) {
        if (!h.collider || h.collider->attachedRigidbody() || h.collider->isTrigger) continue;  // what moves is no wall
        if (h.collider->transform().isChildOf(gunner.transform()) || &h.collider->gameObject() == &gunner) continue;
        return false;
    }
    return true;
}

AutoPlayRam::Drive AutoPlayRam::driveAt(const GameObject& car, const GameObject& gunner, AutoPlayFight& way,
                                         float shootFrom) {
    const double now = Time::time();
    const Vec3 pos = car.transform().position();
    Vec3 moved = pos - lastPos_;
    moved.y = 0;
    // Smoothed: the car's pose moves by physics steps, not by frames.
    if (Time::deltaTime() > 0) speed_ += (moved.length() / Time::deltaTime() - speed_) * 0.5f;
    lastPos_ = pos;
    if (gunner_.get() != &gunner) {
        gunner_ = const_cast<GameObject*>(&gunner);
        gunnerSince_ = now;
        reverseUntil_ = turnInUntil_ = sidestepUntil_ = -1;
    } else if (now - gunnerSince_ > kGiveUpAfter) {
        std::erase_if(aside_, [&](const Aside& a) { return !a.gunner || now >= a.until; });
        aside_.push_back({gunner_, now + kLeaveAsideFor});
        gunner_ = Ref<GameObject>();
    }
    const Vec3 at = gunner.transform().position();
    Vec3 to = at - pos;
    to.y = 0;
    const float dist = to.length();
    const Vec3 dir = to.normalized();
    Vec3 fwd = car.transform().forward();
    fwd.y = 0;
    fwd = fwd.normalized();
    const Vec3 right{fwd.z, 0, -fwd.x};
    const float angle = std::atan2(Vec3::dot(dir, right), Vec3::dot(dir, fwd));

    // The ram is the front bumper: any touch of it fells a gunner, however
    // slow. So the car need not charge; it must only come nose first.
    if (now < reverseUntil_) {
        // Backing up, wheels turned against the side the gunner is on: the
        // nose swings round toward it. Done once it points there; against
        // something behind, it turns in forward instead, as tight as it can.
        if (now > reverseUntil_ - kReverseFor + kBlockedAfter && Vec3::distance(pos, reverseFrom_) < kBlockedWithin) {
            reverseUntil_ = -1;
            sidestepUntil_ = -1;
            turnInUntil_ = now + kReverseFor;
        } else if (turning_ && (std::abs(angle) < kNoseOn || dist > kBackUpTo)) {
            reverseUntil_ = -1;
        } else {
            return {reverseSteer_, -1};
        }
    }
    if (now < turnInUntil_ && std::abs(angle) > kNoseOn) return {angle > 0 ? 1.0f : -1.0f, speed_ < kCreepSpeed ? 1.0f : 0.0f};
    turnInUntil_ = -1;
    if (reverseUntil_ > 0 && !turning_) {
        // Backed off a stop: round it, on the side the nose swung to; the
        // longer the more often it has stopped there.
        sidestepUntil_ = now + kSidestepFor * (1 + stops_);
        sidestepSide_ = -reverseSteer_;
    }
    reverseUntil_ = -1;

    Drive d;
    const bool open = dist < kStraightWithin && openLine(pos, at, gunner);
    if (now < sidestepUntil_) {
        const Vec3 on = open ? dir : way.wayTo(pos, at);
        const Vec3 aside{on.z * sidestepSide_, 0, -on.x * sidestepSide_};
        d = steerTo(car, (on * 0.4f + aside).normalized(), kTurnSpeed);
    } else if (!open) {
        // Far, or round a corner: along the navigation mesh.
        d = steerTo(car, way.wayTo(pos, at), kApproachSpeed);
    } else if ((std::abs(angle) > kCannotTurnIn && dist < kTurnRoom) || (std::abs(angle) > kBehind && dist < kBackUpTo)) {
        // Too near and too far to the side to turn in, or behind: back up
        // turning (a street is too narrow to turn round in forward).
        beginReverse(now, angle, true);
        return {reverseSteer_, -1};
    } else if (dist < shootFrom && std::abs(angle) < kNoseOn) {
        // Near enough to shoot, nose on: roll to a stop and let the guns work.
        pushingSince_ = -1;
        return {std::clamp(angle / 0.6f, -1.0f, 1.0f), 0};
    } else {
        // In sight: straight at it, slower the nearer, so a miss can be
        // mended with the wheels rather than by backing up.
        d = steerTo(car, dir, std::clamp(dist * 0.8f, kCreepSpeed, kRamSpeed));
    }

    // Hardly moving for a while, pushing (a wall, a wreck): back off,
    // wheels turned the other way, and come again.
    if (d.pedal <= 0) {
        pushingSince_ = -1;
    } else if (pushingSince_ < 0) {
        pushingSince_ = now;
        pushingFrom_ = pos;
    } else if (now - pushingSince_ > kStuckAfter) {
        if (Vec3::distance(pos, pushingFrom_) < kStuckWithin) {
            // Stopped again soon after going round: the other way this time.
            stops_ = now - lastStop_ < kStopsWithin ? std::min(stops_ + 1, 3) : 0;
            lastStop_ = now;
            const float side = d.steer > 0 ? 1.0f : -1.0f;
            beginReverse(now, stops_ % 2 ? -side : side, false);
            return {reverseSteer_, -1};
        }
        pushingSince_ = now;
        pushingFrom_ = pos;
    }
    return d;
}

void AutoPlayRam::beginReverse(double now, float side, bool turning) {
    reverseUntil_ = now + kReverseFor;
    turning_ = turning;
    reverseSteer_ = side > 0 ? -1.0f : 1.0f;
    reverseFrom_ = lastPos_;
    pushingSince_ = -1;
}

}  // namespace game
