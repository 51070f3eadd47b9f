#include "combat/CombatDamage.h"

#include "combat/Targets.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"

using namespace engine;
using targets::named;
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
    // Whatever the rows above did, resting or not.
    const targets::Row others[] = {
        {tag("TrafficCar"), targets::trafficVehicle, damage, 0, Then::Next},
        {named("Player Sensor"), targets::sensorCar, damage, 0, Then::Next},
        {tag("EnemyTank"), targets::tank, damage, 0, Then::Stop},
        {tag("Civilian"), targets::civilian, damage, 0, Then::Stop},
        {tag("Box"), nullptr, 0, /*push*/ 1, Then::Stop},
    };
    targets::strike(others, go, transform().forward());
}

void CombatDamage::onCollisionEnter(const Collision& collision) {
    GameObject* go = collision.gameObject.get();
    if (!go) return;
    // Independent checks; enemy robots and boxes are hurt or pushed through
    // trigger contacts alone.
    const targets::Row table[] = {
        {tag("TrafficCar"), targets::trafficVehicle, damage, 0, Then::Next, "TT"},
        {named("Player Sensor"), targets::sensorCar, damage, 0, Then::Next, "TT1"},
        {tag("Civilian"), targets::civilian, damage, 0, Then::Next},
        {tag("EnemyTank"), targets::tank, damage, 0, Then::Next},
    };
    targets::strike(table, *go);
}

void CombatDamage::DelayHit() { hit = false; }
