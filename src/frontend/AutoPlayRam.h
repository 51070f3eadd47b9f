// The autoplay bot's driving (see AutoPlay): gun emplacements and foot
// gunners answer only to a crush volume, so the bot turns into the car and
// touches them with the ram on the car's front, and turns back into the
// robot when none is left. It steers with the car's own driving stick
// (steering across, pedal up and down), along the navigation mesh while the
// gunner is far or out of sight.
#pragma once

#include <vector>

#include "platform/Engine.h"

namespace game {

class AutoPlayFight;

class AutoPlayRam {
public:
    struct Drive {
        float steer = 0;  // -1 left .. 1 right
        float pedal = 0;  // -1 brake or reverse .. 1 throttle
    };

    // The active form is the car.
    static bool isCar(const engine::GameObject& player);
    // The nearest gunner still standing (its health bar still shown), or
    // null; not one left aside.
    engine::GameObject* nearestGunner(const std::vector<engine::GameObject*>& enemies, const engine::Vec3& from,
                                      float* distance = nullptr) const;
    // A gunner the car has been after for long without felling it (boxed in
    // by traffic, or by wrecks) is left aside for a while.
    static constexpr double kGiveUpAfter = 20;    // seconds after the same gunner
    static constexpr double kLeaveAsideFor = 30;  // seconds
    // How to drive `car` into `gunner` now. Its ram is the front bumper,
    // and a touch is enough: the car heads for the gunner along the
    // navigation mesh until it is in sight, then straight at it, slowing as
    // it comes; too near and to the side or behind to turn in, it backs up
    // turning until its nose points there. After a stop against something
    // else (a wall, a wreck, a car waiting for it) it backs off and goes
    // round, the other way and for longer when it stops there again.
    // With `shootFrom` > 0 the car comes to shoot, not to ram (an enemy
    // robot, which the ram does not hurt): it stops that near, nose on.
    Drive driveAt(const engine::GameObject& car, const engine::GameObject& gunner, AutoPlayFight& way,
                  float shootFrom = 0);
    void reset();  // a new ride
    void startLevel();  // a new level: none left aside

    static constexpr double kStuckAfter = 1.0;    // seconds pushing ...
    static constexpr float kStuckWithin = 1.0f;   // ... and no further than this: stuck, back off
    static constexpr double kReverseFor = 1.5;    // seconds at most
    static constexpr float kStraightWithin = 30;  // metres: in sight this near, straight at it
    static constexpr float kRamSpeed = 14;        // m/s at most, straight at it
    static constexpr float kCreepSpeed = 4;       // m/s at least, the last metres
    static constexpr float kApproachSpeed = 12;   // m/s along the streets
    static constexpr float kTurnSpeed = 8;        // m/s turning toward it
    static constexpr float kSharpTurnSpeed = 5;   // m/s with it to the side or behind
    static constexpr float kCannotTurnIn = 0.9f;  // radians off the nose: no turning in from near
    static constexpr float kTurnRoom = 9;         // metres: nearer than this, off the nose, back up
    static constexpr float kBehind = 2.0f;        // radians off the nose: behind, back up turning ...
    static constexpr float kBackUpTo = 18;        // ... within this, and backing up ends this far off
    static constexpr float kNoseOn = 0.35f;       // radians: the nose points at it
    static constexpr double kSidestepFor = 1.5;   // seconds going round what stopped it, at the first stop
    static constexpr double kStopsWithin = 8;     // seconds: a stop this soon after the last is at the same place
    static constexpr double kBlockedAfter = 0.9;  // seconds backing up ...
    static constexpr float kBlockedWithin = 0.4f; // ... and no further than this: blocked behind

private:
    // No wall on the ground between `from` and the gunner at `to`.
    static bool openLine(const engine::Vec3& from, const engine::Vec3& to, const engine::GameObject& gunner);
    Drive steerTo(const engine::GameObject& car, const engine::Vec3& dir, float speedLimit);
    // Back up for a while, the wheels turned so the nose swings toward
    // `side` (> 0 right, < 0 left): to turn toward the gunner (done once the
    // nose points at it), or away from a stop (for the whole while).
    void beginReverse(double now, float side, bool turning);
    engine::Ref<engine::GameObject> gunner_;
    double gunnerSince_ = 0;
    struct Aside {
        engine::Ref<engine::GameObject> gunner;
        double until = 0;
    };
    std::vector<Aside> aside_;
    engine::Vec3 lastPos_{};
    float speed_ = 0;
    double pushingSince_ = -1;  // pedal down since, from where
    engine::Vec3 pushingFrom_{};
    engine::Vec3 reverseFrom_{};
    double reverseUntil_ = -1;
    bool turning_ = false;
    double turnInUntil_ = -1;  // blocked behind: turning in forward instead
    double sidestepUntil_ = -1;  // backed off a stop: going round it
    float sidestepSide_ = 1;
    int stops_ = 0;  // stops in a row at the same place
    double lastStop_ = -100;
    float reverseSteer_ = 0;
};

}  // namespace game
