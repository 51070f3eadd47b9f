/*
 * Turns the positions of the car and a gunner into a stick position, frame by frame. driveAt picks
 * one run-up point per gunner and moves between approaching it and charging; both go through
 * steerTo, which also measures the speed that the stuck check then reads. A car that pushes
 * without moving reverses for a fixed time and takes its run again. The state carries over between
 * calls, so driveAt has to run each frame of the drive.
 */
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

// Heights are ignored. With no gunner standing it returns null and writes 1e9 to `distance`; a
// gunner without a "HealthBar" child counts as standing.
GameObject* AutoPlayRam::nearestGunner(const std::vector<GameObject*>& enemies, const Vec3& from, float* distance) {
    GameObject* best = nullptr;
    float bestD = 1e9f;
    for (GameObject* e : enemies) {
        if (AutoPlayFight::kindOf(*e) != AutoPlayFight::Kind::Gunner) continue;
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

void AutoPlayRam::reset() {
    slowSince_ = -1;
    reverseUntil_ = -1;
    // Forgetting the gunner makes the next driveAt choose a run-up point afresh, even for the same
    // one.
    gunner_ = Ref<GameObject>();
    charging_ = false;
}

Vec3 AutoPlayRam::runUpPoint(const Vec3& gunner, const Vec3& from) {
    // Of eight ways out from the gunner, the one open furthest (up to the
    // run-up), and of those the nearest to the car.
    const Vec3 low = gunner + Vec3{0, 0.6f, 0};
    Vec3 best = gunner;
    float bestScore = -1e9f;
    for (int i = 0; i < 8; ++i) {
        float a = static_cast<float>(i) * kPi / 4;
        Vec3 ray{std::sin(a), 0, std::cos(a)};
        float open = kRunUp + 4;
        RaycastHit hit;
        // The ray starts 1 m out from the gunner, so 1 is added back to each hit. Colliders with a
        // rigidbody are passed over, as they may move away.
        for (const RaycastHit& h : Physics::raycastAll(low + ray * 1.0f, ray, kRunUp + 4, false))
            if (h.collider && !h.collider->attachedRigidbody() && h.distance + 1.0f < open) open = h.distance + 1.0f;
        Vec3 point = gunner + ray * std::min(kRunUp, open - 2);
        // A metre of open ground outweighs 20 m of driving. A way open the full 18 m scores 72 and
        // one walled at 10 m scores 40, each less a fifth of the car's distance to its point.
        float score = open * 4 - Vec3::distance(point, from) * 0.2f;
        if (score > bestScore) {
            bestScore = score;
            best = point;
        }
    }
    return best;
}

AutoPlayRam::Drive AutoPlayRam::steerTo(const GameObject& car, const Vec3& dir, float speedLimit) {
    const Vec3 pos = car.transform().position();
    Vec3 fwd = car.transform().forward();
    fwd.y = 0;
    fwd = fwd.normalized();
    const Vec3 right{fwd.z, 0, -fwd.x};
    // Steer by the angle between the car's nose and the way; fast on the
    // straight, slow through a turn (a fast car does not turn, it slides).
    float angle = std::atan2(Vec3::dot(dir, right), Vec3::dot(dir, fwd));
    Vec3 moved = pos - lastPos_;
    moved.y = 0;
    // This is right only if lastPos_ was written in the frame before; a zero deltaTime gives 0
    // instead of a division by zero.
    speed_ = Time::deltaTime() > 0 ? moved.length() / Time::deltaTime() : 0;
    lastPos_ = pos;
    const float turn = std::abs(angle);
    float wanted = turn < 0.25f ? speedLimit : turn < 0.9f ? kTurnSpeed : kSharpTurnSpeed;
    wanted = std::min(wanted, speedLimit);
    // The 3 m/s band between throttle and brake lets the car coast. At 0.5 rad off the wanted
    // speed is 8: throttle at 7, nothing at 9, brake at 12.
    float pedal = speed_ < wanted ? 1.0f : speed_ > wanted + 3 ? -1.0f : 0.0f;
    return {std::clamp(angle / 0.6f, -1.0f, 1.0f), pedal};
}

AutoPlayRam::Drive AutoPlayRam::driveAt(const GameObject& car, const GameObject& gunner, AutoPlayFight& way) {
    const double now = Time::time();
    const Vec3 pos = car.transform().position();
    if (now < reverseUntil_) {
        // Kept up to date while reversing, or the first speed measured afterwards would span the
        // whole way back.
        lastPos_ = pos;
        return {reverseSteer_, -1};
    }
    const Vec3 at = gunner.transform().position();
    if (gunner_.get() != &gunner) {
        gunner_ = const_cast<GameObject*>(&gunner);
        runUp_ = runUpPoint(at, pos);
        charging_ = false;
    }
    Vec3 toGunner = at - pos;
    toGunner.y = 0;
    Vec3 toRunUp = runUp_ - pos;
    toRunUp.y = 0;
    Vec3 fwd = car.transform().forward();
    fwd.y = 0;
    fwd = fwd.normalized();
    const bool facing = Vec3::dot(fwd, toGunner.normalized()) > 0.85f;
    // A car already within 16 m and pointing within about 32 degrees of the gunner skips the
    // run-up point.
    if (!charging_ && (toRunUp.length() < kAtRunUp || (facing && toGunner.length() < kRunUp + 2))) charging_ = true;
    // Once begun, a charge survives small swerves: it ends only when the nose is more than about
    // 72 degrees off and the gunner over 3 m away.
    if (charging_ && Vec3::dot(fwd, toGunner.normalized()) < 0.3f && toGunner.length() > 3) charging_ = false;  // missed

    Drive d;
    if (charging_) {
        d = steerTo(car, toGunner.normalized(), kRamSpeed);
    } else {
        Vec3 dir = toRunUp.length() > kStraightWithin ? way.wayTo(pos, runUp_) : toRunUp.normalized();
        d = steerTo(car, dir, kApproachSpeed);
    }

    // Hardly moving for a while, pushing: back off, wheels turned the other
    // way, and take a fresh run.
    if (speed_ < kStuckSpeed && d.pedal > 0) {
        // -1 means not slow. Slow from 10.0 s, the car starts reversing just after 11.0 and goes
        // on until about 12.3, through the early return above.
        if (slowSince_ < 0) slowSince_ = now;
        if (now - slowSince_ > kStuckAfter) {
            reverseUntil_ = now + kReverseFor;
            reverseSteer_ = d.steer > 0 ? -1.0f : 1.0f;
            slowSince_ = -1;
            charging_ = false;
        }
    } else {
        slowSince_ = -1;
    }
    return d;
}

}  // namespace game
