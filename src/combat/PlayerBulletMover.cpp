/*
 * Deals a bullet's damage from a physics collision or a particle hit, whichever comes first, since
 * both go through spend(). The two tables differ: a collision also covers robot parts, civilians
 * and the player and pushes tanks, while a particle hit on an "Enemy" looks for a zombie instead
 * of a robot body.
 */
#include "combat/PlayerBulletMover.h"

#include "combat/Targets.h"
#include "platform/physics/Collision.h"

using namespace engine;
using targets::tag;

VT_REGISTER(PlayerBulletMover, 0) {
    c.base<Projectile>();
    c.field("enemyDamage", &PlayerBulletMover::enemyDamage);
}

void PlayerBulletMover::onCollisionEnter(const Collision& collision) {
    if (!spend()) return;
    if (GameObject* go = collision.gameObject.get()) {
        // First match wins.
        const targets::Row table[] = {
            {tag("Enemy"), targets::robotBody, damage},
            {tag("RobotEnemy"), targets::robotOrAncestor, damage},
            {tag("TrafficCar"), targets::trafficVehicle, damage},
            {tag("EnemyTank"), targets::tank, damage, kTankPush},
            {tag("Civilian"), targets::civilian, damage},
            {tag("Player"), targets::player, enemyDamage},
        };
        // The forward axis is passed for the tank row, whose impulse is this direction times 15.
        targets::strike(table, *go, transform().forward());
    }
    // Whatever it struck, a wall or the ground too.
    engine::destroy(&gameObject());
}

void PlayerBulletMover::onParticleCollision(GameObject& hit) {
    if (!spend()) return;
    // First match wins, each by damage.
    const targets::Row table[] = {
        {tag("Enemy"), targets::zombie, damage},
        {tag("TrafficCar"), targets::trafficVehicle, damage},
        {tag("EnemyTank"), targets::tank, damage},
    };
    targets::strike(table, hit);
    // Whatever the particle hit.
    engine::destroy(&gameObject());
}
