// The autoplay bot's fighting sense (see AutoPlay): which enemy to go for
// and how to fight each kind, and the hazards on the ground to walk around.
// It tells the kinds apart as a player does by their look: by what they are
// (their components), never by their state.
//
//   enemy robot  walk up to 14 m and shoot
//   zombie       shoot it as it comes; only bullets' tracers hurt it
//   tank         shoot it from 42 m, outside the reach of its rockets
//   gunner       only the car's ram hurts it: left alone on foot
//
// A fallen enemy is replaced where it first appeared 5 s later: with nothing
// else near, the bot waits for it there rather than walk off and back.
#pragma once

#include <vector>

#include "platform/Engine.h"

namespace game {

class AutoPlayFight {
public:
    enum class Kind { Robot, Zombie, Tank, Gunner };
    struct Target {
        engine::GameObject* object = nullptr;
        Kind kind = Kind::Robot;
        float distance = 0;  // on the ground plane
    };

    static Kind kindOf(const engine::GameObject& enemy);
    // The start of a level: forgets the enemies of the last one.
    void startLevel();
    // The nearest enemy within `range` that the robot's weapons can hurt,
    // leaving aside for a while one the bot has been after for long without
    // scoring (stuck behind a corner, or out of its shots' way).
    Target pick(const std::vector<engine::GameObject*>& enemies, const engine::Vec3& from, float range, int points);
    static constexpr double kGiveUpTargetAfter = 12;  // seconds within reach of one without points
    static constexpr double kGiveUpWalkAfter = 60;    // seconds after one without points, however far
    static constexpr double kLeaveAsideFor = 20;      // seconds
    // How near to stand to a kind, and how far its shots carry.
    static float standOff(Kind k);
    // A fallen enemy is replaced a few seconds later where it first
    // appeared. With nothing else near, a bot close to such a place waits
    // there, turned to it, rather than set out across the city and come back
    // (`at`: the place); false when there is none or the target is near.
    bool waitForReplacement(const engine::Vec3& from, const Target& target, engine::Vec3& at) const;
    static constexpr double kReplacedWithin = 6;  // seconds: the game replaces a fallen enemy 5 s after
    static constexpr float kWaitWithin = 30;      // metres from the place
    static constexpr float kWaitUnlessWithin = 50;  // metres: a target nearer than this is fought at once
    static constexpr float kWaitFrom = 10;          // metres from the place, at least
    static float fireRange(Kind k);
    // Where to point the robot: the target itself, or for a target narrower
    // than the robot's twin guns (a zombie) a point beside it that lines one
    // gun up with it.
    static engine::Vec3 aimPoint(const Target& t, const engine::Vec3& from);
    // Whether a robot at `from` facing `facing` would hit the target with a
    // volley: the line of one of its guns passes within the target's width.
    static bool onTarget(const Target& t, const engine::Vec3& from, const engine::Vec3& facing);
    static constexpr float kGunOffset = 0.8f;  // each gun this far to the side of the robot's centre

    // Whether a shot from the player form `shooter` would reach the target
    // rather than a wall or another object first.
    static bool clearShot(const engine::GameObject& shooter, const engine::GameObject& target);

    // The way to `goal` over the navigation mesh, as the flat unit direction
    // to walk now (straight at it when there is no mesh or no path). The
    // path is found again when the goal has moved or a second has passed.
    engine::Vec3 wayTo(const engine::Vec3& from, const engine::Vec3& goal);

    // The crush plates on the ground (crush volumes that are triggers and
    // not part of a player form), refreshed once per level.
    void findHazards();
    // Off a plate the robot is too near: the flat unit direction away from
    // it, or zero when no plate is that near.
    engine::Vec3 stepOff(const engine::Vec3& from) const;
    // `dir` (flat, unit) with no part toward a plate the robot is near
    // (whatever else it is doing: backing off, a detour).
    engine::Vec3 keepOff(const engine::Vec3& from, engine::Vec3 dir) const;
    // Whether a place lies too near a plate to be walked to.
    bool nearHazard(const engine::Vec3& at) const;
    // `dir` (flat, unit) bent to pass around the hazards between `from` and
    // `dist` metres ahead. A plate is passed on the side first chosen for it
    // until it is behind, so the way round does not flip from frame to frame.
    engine::Vec3 avoidHazards(const engine::Vec3& from, engine::Vec3 dir, float dist);

    // Nearer than this an enemy cannot be shot: the bot backs off first.
    static constexpr float kTooClose = 3.5f;
    static constexpr float kTankReach = 45;  // a little beyond the tanks' rockets
    static constexpr float kHazardClearance = 5.0f;  // metres from a plate's centre
    static constexpr float kHazardStepOff = 4.2f;    // nearer than this: walk straight off
    static constexpr float kHazardKeepOff = 5.0f;    // nearer than this: no step toward it

private:
    static float halfWidth(Kind k);
    // Whether a wall (a static collider) stands on the ground line between two points.
    static bool walled(const engine::Vec3& from, const engine::Vec3& to);
    static bool clearLine(const engine::GameObject& shooter, const engine::GameObject& target, float height);
    struct Aside {
        engine::Ref<engine::GameObject> enemy;
        double until = 0;
    };
    std::vector<Aside> aside_;
    // The enemies seen standing, each where it first appeared, and the
    // places where one of them fell and a replacement is due.
    struct Seen {
        engine::Ref<engine::GameObject> body;
        engine::Vec3 at;
    };
    std::vector<Seen> seen_;
    struct Due {
        engine::Vec3 at;
        double until = 0;
    };
    std::vector<Due> due_;
    void noteArrivals(const std::vector<engine::GameObject*>& bodies, double now);
    engine::Ref<engine::GameObject> chasing_;
    double chasingSince_ = 0;  // the last time the chase made sense: points, or out of reach
    double chasingFrom_ = 0;   // the chase's start
    int pointsWhenChosen_ = 0;
    std::vector<engine::Vec3> path_;
    engine::Vec3 pathGoal_{};
    double pathAt_ = -10;
    struct Hazard {
        engine::Vec3 at;
        float side = 0;  // -1 left, 1 right, 0 not being passed
    };
    std::vector<Hazard> hazards_;
};

}  // namespace game
