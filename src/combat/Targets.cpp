/*
 * Turns a table of rows into damage on a struck object. strike tests the rows in order and, for
 * one that matches, logs, pushes and then calls the row's target. The target looks up its receiver
 * component, flashes it and calls that receiver's damage method. Trigger-based shots ask
 * isSensingVolume first and build no table for such a contact.
 */
#include "combat/Targets.h"

#include "actors/CarDamage.h"
#include "actors/CarDamageNew.h"
#include "actors/CiviliansAI.h"
#include "actors/EnemyFireGrounded.h"
#include "actors/EnemyFireGroundedRobot.h"
#include "actors/EnemyRobotShooter.h"
#include "actors/EnemyTank.h"
#include "actors/ZombieAI.h"
#include "combat/PropsFallControl.h"
#include "core/GameManager.h"
#include "platform/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/traffic/TrafficVehicle.h"

using namespace engine;

namespace targets {

namespace {
// What takes a hit flashes white for a moment (before the damage, which may
// turn it into a wreck): the player sees each hit land.
template <class Receiver>
Receiver* flashed(Receiver* r, float amount) {
    // Null passes through, so a target can look up, flash and test in one if. A zero or negative
    // amount still reaches the receiver, only without a flash.
    if (r && amount > 0) MeshRenderer::flash(r->gameObject());
    return r;
}
}  // namespace

void robotBody(GameObject& struck, float amount) {
    if (auto* r = flashed(struck.getComponent<EnemyFireGroundedRobot>(), amount)) r->ReduceEnemyHealth(amount);
}

void robotOrAncestor(GameObject& struck, float amount) {
    if (auto* r = flashed(struck.getComponentInParent<EnemyFireGroundedRobot>(), amount)) r->ReduceEnemyHealth(amount);
}

void gunner(GameObject& struck, float amount) {
    if (auto* g = flashed(struck.getComponent<EnemyFireGrounded>(), amount)) g->ReduceEnemyHealth(amount);
}

void tank(GameObject& struck, float amount) {
    if (auto* t = flashed(struck.getComponent<EnemyTank>(), amount)) t->ReduceEnemyHealth(amount);
}

void zombie(GameObject& struck, float amount) {
    if (auto* z = flashed(struck.getComponent<ZombieAI>(), amount)) z->ReduceEnemyHealth(amount);
}

// The struck object is not used: health is one value held by GameManager, so it does not matter
// which part was hit.
void player(GameObject&, float amount) {
    if (GameManager::instance) GameManager::instance->ReducePlayerHealth(amount);
}

void trafficVehicle(GameObject& struck, float amount) {
    if (auto* v = flashed(struck.getComponent<TrafficVehicle>(), amount)) v->applyDamage(amount);
}

void sensorCar(GameObject& struck, float amount) {
    if (auto* c = flashed(struck.getComponentInParent<CarDamageNew>(), amount)) c->ReduceEnemyHealth(amount);
}

void car(GameObject& struck, float amount) {
    if (auto* c = flashed(struck.getComponent<CarDamage>(), amount)) c->ReduceEnemyHealth(amount);
}

void civilian(GameObject& struck, float amount) {
    if (auto* c = flashed(struck.getComponent<CiviliansAI>(), amount)) c->GetDamage(amount);
}

void strike(std::span<const Row> table, GameObject& struck, const Vec3& facing) {
    for (const Row& row : table) {
        if (!row.match(struck)) continue;
        if (row.debugLine) Log::debug(row.debugLine);
        // The default facing is zero, so a push needs a caller that passes a direction: {0, 0, 1}
        // with push 15 gives {0, 0, 15}.
        if (row.push != 0)
            if (Rigidbody* rb = struck.getComponent<Rigidbody>()) rb->addForce(facing * row.push, ForceMode::Impulse);
        if (row.target) row.target(struck, row.amount);
        // A matching row stops the table even when its target found no receiver.
        if (row.then == Then::Stop) return;
    }
}

bool isSensingVolume(const Collider& c) {
    if (!c.isTrigger) return false;
    if (c.gameObject().getComponent<PropsFallControl>()) return true;
    // A robot's trigger counts only if the robot itself reports it as a sensor; its other triggers
    // still stop shots.
    EnemyRobotShooter* robot = c.gameObject().getComponentInParent<EnemyRobotShooter>();
    return robot && robot->isSensor(c);
}

}  // namespace targets
