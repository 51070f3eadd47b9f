// The autoplay bot's driving (see AutoPlay): gun emplacements and foot
// gunners answer only to a crush volume, so the bot turns into the car, rams
// them with the car's front, backs off and rams again until they fall, and
// turns back into the robot when none is left. It steers with the car's own
// driving stick (steering across, pedal up and down), along the navigation
// mesh while the gunner is far.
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
    // The nearest gunner still standing (its health bar still shown), or null.
    static engine::GameObject* nearestGunner(const std::vector<engine::GameObject*>& enemies, const engine::Vec3& from,
                                             float* distance = nullptr);
    // How to drive `car` into `gunner` now. A gunner often stands by a wall,
    // where a car cannot turn in: the bot first drives to a run-up point on
    // the open side of the gunner, then charges straight at it; after a stop
    // (a ram, a wall) it backs off and takes the run again.
    Drive driveAt(const engine::GameObject& car, const engine::GameObject& gunner, AutoPlayFight& way);
    void reset();

    static constexpr double kStuckAfter = 1.0;   // seconds slower than kStuckSpeed before reversing
    static constexpr float kStuckSpeed = 1.5f;   // m/s
    static constexpr double kReverseFor = 1.3;   // seconds
    static constexpr float kStraightWithin = 25;  // metres: drive straight at it, not along the mesh
    static constexpr float kRamSpeed = 16;        // m/s with the gunner dead ahead
    static constexpr float kApproachSpeed = 12;   // m/s on the way to the run-up
    static constexpr float kTurnSpeed = 8;        // m/s turning toward it
    static constexpr float kSharpTurnSpeed = 5;   // m/s with it to the side or behind

    static constexpr float kRunUp = 14;           // metres from the gunner to the run-up point
    static constexpr float kAtRunUp = 5;          // metres: near enough to the run-up point to charge

private:
    // The point on the gunner's most open side, kRunUp away, seen from `at`.
    static engine::Vec3 runUpPoint(const engine::Vec3& gunner, const engine::Vec3& from);
    Drive steerTo(const engine::GameObject& car, const engine::Vec3& dir, float speedLimit);
    engine::Ref<engine::GameObject> gunner_;
    engine::Vec3 runUp_{};
    bool charging_ = false;
    engine::Vec3 lastPos_{};
    float speed_ = 0;
    double slowSince_ = -1;
    double reverseUntil_ = -1;
    float reverseSteer_ = 0;
};

}  // namespace game
