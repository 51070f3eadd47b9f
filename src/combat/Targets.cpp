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
#include "platform/traffic/TrafficVehicle.h"

using namespace engine;

namespace targets {

void robotBody(GameObject& struck, float amount) {
    if (auto* r = struck.getComponent<EnemyFireGroundedRobot>()) r->ReduceEnemyHealth(amount);
}

void robotOrAncestor(GameObject& struck, float amount) {
    if (auto* r = struck.getComponentInParent<EnemyFireGroundedRobot>()) r->ReduceEnemyHealth(amount);
}

void gunner(GameObject& struck, float amount) {
    if (auto* g = struck.getComponent<EnemyFireGrounded>()) g->ReduceEnemyHealth(amount);
}

void tank(GameObject& struck, float amount) {
    if (auto* t = struck.getComponent<EnemyTank>()) t->ReduceEnemyHealth(amount);
}

void zombie(GameObject& struck, float amount) {
    if (auto* z = struck.getComponent<ZombieAI>()) z->ReduceEnemyHealth(amount);
}

void player(GameObject&, float amount) {
    if (GameManager::instance) GameManager::instance->ReducePlayerHealth(amount);
}

void trafficVehicle(GameObject& struck, float amount) {
    if (auto* v = struck.getComponent<TrafficVehicle>()) v->applyDamage(amount);
}

void sensorCar(GameObject& struck, float amount) {
    if (auto* c = struck.getComponentInParent<CarDamageNew>()) c->ReduceEnemyHealth(amount);
}

void car(GameObject& struck, float amount) {
    if (auto* c = struck.getComponent<CarDamage>()) c->ReduceEnemyHealth(amount);
}

void civilian(GameObject& struck, float amount) {
    if (auto* c = struck.getComponent<CiviliansAI>()) c->GetDamage(amount);
}

void strike(std::span<const Row> table, GameObject& struck, const Vec3& facing) {
    for (const Row& row : table) {
        if (!row.match(struck)) continue;
        if (row.debugLine) Log::debug(row.debugLine);
        if (row.push != 0)
            if (Rigidbody* rb = struck.getComponent<Rigidbody>()) rb->addForce(facing * row.push, ForceMode::Impulse);
        if (row.target) row.target(struck, row.amount);
        if (row.then == Then::Stop) return;
    }
}

bool isSensingVolume(const Collider& c) {
    if (!c.isTrigger) return false;
    if (c.gameObject().getComponent<PropsFallControl>()) return true;
    EnemyRobotShooter* robot = c.gameObject().getComponentInParent<EnemyRobotShooter>();
    return robot && robot->isSensor(c);
}

}  // namespace targets
