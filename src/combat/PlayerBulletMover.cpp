#include "combat/PlayerBulletMover.h"

#include "actors/EnemyFireGroundedRobot.h"
#include "combat/Targets.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"

using namespace engine;

VT_REGISTER(PlayerBulletMover, 0) {
    c.field("Lifetime", &PlayerBulletMover::Lifetime);
    c.field("Speed", &PlayerBulletMover::Speed);
    c.field("damage", &PlayerBulletMover::damage);
    c.field("enemyDamage", &PlayerBulletMover::enemyDamage);
}

void PlayerBulletMover::start() {
    engine::destroy(&gameObject(), static_cast<float>(Lifetime));
    if (Rigidbody* rb = getComponent<Rigidbody>()) rb->addForce(transform().forward() * Speed, ForceMode::Impulse);
}

void PlayerBulletMover::onCollisionEnter(const Collision& collision) {
    if (spent_) return;
    spent_ = true;
    if (GameObject* go = collision.gameObject.get()) {
        if (go->compareTag("Enemy")) {
            if (auto* r = targets::robotOn(*go)) r->ReduceEnemyHealth(damage);
        } else if (go->compareTag("RobotEnemy")) {
            if (auto* r = targets::robotAbove(*go)) r->ReduceEnemyHealth(damage);
        } else if (go->compareTag("Player")) {
            targets::hurtPlayer(enemyDamage);
        }
    }
    engine::destroy(&gameObject());
}

void PlayerBulletMover::onParticleCollision(GameObject&) {
    // Particle hits reach zombies, traffic vehicles and tanks only; none of
    // them is in the city yet, so a particle hit just spends the bullet.
    if (spent_) return;
    spent_ = true;
    engine::destroy(&gameObject());
}
