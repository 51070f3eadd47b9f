// What a shot, a blow or a blast hurts, and how.
//
// Every damage source decides by the struck object: its tag, or for the
// traffic cars' "Player Sensor" child its name. Each source writes its
// decision as a table of rows, in the order its checks run:
//
//   const targets::Row table[] = {
//       // match             target                     amount       push  then
//       {tag("Enemy"),       targets::robotBody,        damage},
//       {tag("RobotEnemy"),  targets::robotOrAncestor,  damage},
//       {tag("EnemyTank"),   targets::tank,             damage,      15},
//       {tag("TrafficCar"),  targets::trafficVehicle,   damage,      0,    Then::Next},
//       {tag("Player"),      targets::player,           enemyDamage},
//   };
//   targets::strike(table, struck, transform().forward());
//
//
// A row matches by tag or by name; its target finds the receiver where the
// scene puts it and calls that receiver's damage operation with the amount
// (nothing when the struck object lacks it: the scene pairs tags with
// components, a mismatched object is passed over). A row with a push first
// gives the struck object's rigid body an impulse of (facing × push). A row
// that matches stops the table (`Then::Stop`, "first match wins") unless it
// is an independent check (`Then::Next`), after which the table goes on.
// A row with no target only pushes (the boxes a hit volume shoves).
//
// Adding a target (a new enemy, a bystander, a vehicle):
//   1. declare its target below, `void tank(engine::GameObject& struck, float amount);`
//   2. define it in Targets.cpp: look its component up where the scene puts
//      it (on the struck object, or on it or its nearest ancestor) and call
//      its damage operation (`ReduceEnemyHealth`, `GetDamage`, ...) when found;
//   3. add one row to the table of each source that hurts it, in the place
//      the source's checks give it, and drop it from that table's list of
//      what the game does not have yet.
// Adding a weapon: write its tables as rows and hand them to `strike` from
// its contact callbacks.
#pragma once

#include <span>
#include <string_view>

#include "platform/Engine.h"

namespace engine {
class Collider;
}

namespace targets {

// Finds the receiver on (or above) the struck object and hurts it by `amount`.
using Target = void (*)(engine::GameObject& struck, float amount);

// ---- The targets in the game ----
// An enemy robot body ("Enemy"): the health component on the object itself.
void robotBody(engine::GameObject& struck, float amount);
// An enemy robot part ("RobotEnemy"): the health component on the object or
// its nearest ancestor that has one.
void robotOrAncestor(engine::GameObject& struck, float amount);
// A grounded gunner ("Enemy" under the crush volume): EnemyFireGrounded on
// the object itself.
void gunner(engine::GameObject& struck, float amount);
// A tank ("EnemyTank"): the EnemyTank on the object itself.
void tank(engine::GameObject& struck, float amount);
// A zombie ("Enemy" hit by bullet particles): the ZombieAI on the object itself.
void zombie(engine::GameObject& struck, float amount);
// A part of the active player form: the player's health, through the
// gameplay manager (nothing when there is none).
void player(engine::GameObject& struck, float amount);
// A traffic vehicle of the traffic kit ("TrafficCar"): the kit's vehicle
// component on the object loses that many hit points.
void trafficVehicle(engine::GameObject& struck, float amount);
// A traffic car's hit box (the child named "Player Sensor"): the CarDamageNew
// on the object or its nearest ancestor.
void sensorCar(engine::GameObject& struck, float amount);
// A traffic car's body ("Car"): its CarDamage.
void car(engine::GameObject& struck, float amount);
// A civilian ("Civilian"): its CiviliansAI.
void civilian(engine::GameObject& struck, float amount);

// ---- The table ----
struct Match {
    enum class By { Tag, Name };
    By by = By::Tag;
    std::string_view text;
    bool operator()(const engine::GameObject& go) const {
        return by == By::Tag ? go.compareTag(text) : go.name() == text;
    }
};
constexpr Match tag(std::string_view t) { return {Match::By::Tag, t}; }
constexpr Match named(std::string_view n) { return {Match::By::Name, n}; }

enum class Then {
    Stop,  // the row matched: the rest of the table is skipped
    Next,  // an independent check: the table goes on after it
};

struct Row {
    Match match;
    Target target = nullptr;  // none: the row only pushes
    float amount = 0;
    float push = 0;  // impulse along the source's facing on the struck body, before the damage
    Then then = Then::Stop;
    const char* debugLine = nullptr;  // logged as a debug line when the row matches
};

// Runs the table against the struck object, row by row in order.
void strike(std::span<const Row> table, engine::GameObject& struck, const engine::Vec3& facing = {});

// ---- Contacts that are not targets ----
// A trigger that only senses (an enemy robot's sensing sphere, the robot's
// prop feeler). It stands for nothing solid, so shots pass through it
// instead of ending on it.
bool isSensingVolume(const engine::Collider& c);

}  // namespace targets
