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
        // First match wins. Not in the city yet: "TrafficCar" (traffic
        // vehicle, damage), "EnemyTank" (tank, damage, push 15) and
        // "Civilian" (civilian, damage), in that order before "Player".
        const targets::Row table[] = {
            {tag("Enemy"), targets::robotBody, damage},
            {tag("RobotEnemy"), targets::robotOrAncestor, damage},
            {tag("Player"), targets::player, enemyDamage},
        };
        targets::strike(table, *go, transform().forward());
    }
    // Whatever it struck, a wall or the ground too.
    engine::destroy(&gameObject());
}

void PlayerBulletMover::onParticleCollision(GameObject&) {
    // Particle hits reach zombies ("Enemy"), traffic vehicles ("TrafficCar")
    // and tanks ("EnemyTank", no push), each by damage; none of them is in
    // the city yet, so a particle hit just spends the bullet.
    if (!spend()) return;
    engine::destroy(&gameObject());
}
