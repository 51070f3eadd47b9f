#include "combat/CombatDamage.h"

#include "actors/EnemyFireGroundedRobot.h"
#include "combat/Targets.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"

using namespace engine;

VT_REGISTER(CombatDamage, 0) {
    c.field("damage", &CombatDamage::damage);
    c.method("DelayHit", &CombatDamage::DelayHit);
}

void CombatDamage::onTriggerEnter(Collider& other) {
    GameObject& go = other.gameObject();
    if (!hit) {
        if (go.compareTag("Enemy")) {
            hit = true;
            invoke("DelayHit", 1.0f);
            if (auto* r = targets::robotOn(go)) r->ReduceEnemyHealth(damage);
        } else if (go.compareTag("RobotEnemy")) {
            if (auto* r = targets::robotAbove(go)) r->ReduceEnemyHealth(damage);
        }
    }
    // Independent of the rest: boxes are pushed along the volume's facing.
    if (go.compareTag("Box")) {
        if (Rigidbody* rb = go.getComponent<Rigidbody>())
            rb->addForce(transform().forward() * 1.0f, ForceMode::Impulse);
    }
}

void CombatDamage::onCollisionEnter(const Collision&) {
    // Collisions reach traffic vehicles, civilians and tanks only; enemy
    // robots and boxes are hurt or pushed through trigger contacts alone.
}

void CombatDamage::DelayHit() { hit = false; }
