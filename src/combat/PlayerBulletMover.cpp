#include "combat/PlayerBulletMover.h"

#include <cmath>

#include "combat/Targets.h"
#include "platform/physics/Collision.h"

using namespace engine;
using targets::tag;

VT_REGISTER(PlayerBulletMover, 0) {
    c.base<Projectile>();
    c.field("enemyDamage", &PlayerBulletMover::enemyDamage);
    c.field("hitEffect", &PlayerBulletMover::hitEffect);
    c.field("groundEffect", &PlayerBulletMover::groundEffect);
}

namespace {
// A surface whose normal is within about 45 degrees of straight up counts as ground.
constexpr float kGroundNormalY = 0.7f;
// Seconds a mark lives: longer than any of its particles.
constexpr float kMarkLifetime = 1.0f;
}  // namespace

void PlayerBulletMover::leaveMark(const Collision& collision) {
    Vec3 point = transform().position();
    Vec3 normal = -transform().forward();
    if (!collision.contacts.empty()) {
        point = collision.contacts.front().point;
        const Vec3 n = collision.contacts.front().normal.normalized();
        if (n != Vec3::zero()) normal = n;
    }
    GameObject* fx = normal.y >= kGroundNormalY && groundEffect ? groundEffect.get() : hitEffect.get();
    if (!fx) return;
    // The effect's particles leave along its forward axis: out of the struck surface.
    const Vec3 up = std::fabs(normal.y) > 0.99f ? Vec3::forward() : Vec3::up();
    engine::destroy(instantiate(*fx, point, Quat::lookRotation(normal, up)), kMarkLifetime);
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
        targets::strike(table, *go, transform().forward());
    }
    leaveMark(collision);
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
