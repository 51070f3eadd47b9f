/*
 * Handles a missile's contact in two ways, solid collision and trigger, which share the spent flag
 * so that whichever arrives first is the only one to deal damage. Each builds a table of tags,
 * passes it to targets::strike and then calls end(), even when no row matched.
 */
#include "combat/MissileMover.h"

#include "combat/Targets.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"

using namespace engine;
using targets::tag;

VT_REGISTER(MissileMover, 0) { c.base<Missile>(); }

void MissileMover::onCollisionEnter(const Collision& collision) {
    if (!spend()) return;
    if (GameObject* go = collision.gameObject.get()) {
        // First match wins.
        const targets::Row table[] = {
            {tag("Enemy"), targets::robotBody, kRobotDamage},
            {tag("RobotEnemy"), targets::robotOrAncestor, kRobotDamage},
            {tag("Car"), targets::car, damage},
            {tag("EnemyTank"), targets::tank, damage, kTankPush},
            {tag("Civilian"), targets::civilian, damage},
            {tag("Player"), targets::player, damage},
        };
        targets::strike(table, *go, transform().forward());
    }
    end();
}

void MissileMover::onTriggerEnter(Collider& other) {
    // The volume is tested before spending: a missile crossing a sensing sphere stays live and can
    // still hit something behind it.
    if (spent() || targets::isSensingVolume(other)) return;
    spend();
    // First match wins; civilians and the player are not hurt through
    // trigger contacts.
    const targets::Row table[] = {
        {tag("Enemy"), targets::robotBody, kRobotDamage},
        {tag("RobotEnemy"), targets::robotOrAncestor, kRobotDamage},
        {tag("Car"), targets::car, damage},
        {tag("EnemyTank"), targets::tank, damage},
    };
    targets::strike(table, other.gameObject());
    end();
}
