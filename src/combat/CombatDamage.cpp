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
    // Whatever the rows above did, resting or not. Not in the city yet, in
    // this order before "Box": "TrafficCar" (traffic vehicle, damage, then
    // on), a child named "Player Sensor" (the car's CarDamageNew on it or an
    // ancestor, damage, then on), "EnemyTank" (tank, damage, stop) and
    // "Civilian" (civilian, damage, stop).
    const targets::Row others[] = {
        {tag("Box"), nullptr, 0, /*push*/ 1, Then::Stop},
    };
    targets::strike(others, go, transform().forward());
}

void CombatDamage::onCollisionEnter(const Collision&) {
    // Collisions reach traffic vehicles, traffic cars, civilians and tanks
    // only, none of which is in the city yet; its table will be independent
    // checks: "TrafficCar" (traffic vehicle, damage, debug line "TT"), a
    // child named "Player Sensor" (CarDamageNew, damage, debug line "TT1"),
    // "Civilian" (civilian, damage), "EnemyTank" (tank, damage). Enemy robots
    // and boxes are hurt or pushed through trigger contacts alone.
}

void CombatDamage::DelayHit() { hit = false; }
