#include "combat/CombatDamage.h"

#include "combat/Targets.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"

using namespace engine;
using targets::tag;
using targets::Then;

VT_REGISTER(CombatDamage, 0) {
    c.field("damage", &CombatDamage::damage);
    c.method("DelayHit", &CombatDamage::DelayHit);
}

void CombatDamage::onTriggerEnter(Collider& other) {
    GameObject& go = other.gameObject();
    if (!hit) {
        // An "Enemy" body makes the volume rest for 1 s, before the blow lands;
        // a "RobotEnemy" part does not.
        if (go.compareTag("Enemy")) {
            hit = true;
            invoke("DelayHit", 1.0f);
        }
        const targets::Row enemies[] = {
            {tag("Enemy"), targets::robotBody, damage},
            {tag("RobotEnemy"), targets::robotOrAncestor, damage},
        };
        targets::strike(enemies, go);
    }
    // Whatever the rows above did, resting or not. Not in the city yet:
    // "TrafficCar" (traffic vehicle, damage, then on) and a child named
    // "Player Sensor" (the car's CarDamageNew on it or an ancestor, damage,
    // then on) before "EnemyTank", and "Civilian" (civilian, damage, stop)
    // after it, before "Box".
    const targets::Row others[] = {
        {tag("EnemyTank"), targets::tank, damage, 0, Then::Stop},
        {tag("Box"), nullptr, 0, /*push*/ 1, Then::Stop},
    };
    targets::strike(others, go, transform().forward());
}

void CombatDamage::onCollisionEnter(const Collision& collision) {
    GameObject* go = collision.gameObject.get();
    if (!go) return;
    // Independent checks; enemy robots and boxes are hurt or pushed through
    // trigger contacts alone. Not in the city yet, before "EnemyTank":
    // "TrafficCar" (traffic vehicle, damage, debug line "TT"), a child named
    // "Player Sensor" (CarDamageNew, damage, debug line "TT1") and
    // "Civilian" (civilian, damage).
    const targets::Row table[] = {
        {tag("EnemyTank"), targets::tank, damage, 0, Then::Next},
    };
    targets::strike(table, *go);
}

void CombatDamage::DelayHit() { hit = false; }
