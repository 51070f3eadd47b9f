#include "combat/MissileMover.h"

#include "actors/EnemyFireGroundedRobot.h"
#include "combat/Targets.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"

using namespace engine;

VT_REGISTER(MissileMover, 0) {
    c.field("Lifetime", &MissileMover::Lifetime);
    c.field("Speed", &MissileMover::Speed);
    c.field("damage", &MissileMover::damage);
    c.field("collisionEffect", &MissileMover::collisionEffect);
}

void MissileMover::start() {
    engine::destroy(&gameObject(), static_cast<float>(Lifetime));
    if (Rigidbody* rb = getComponent<Rigidbody>()) rb->addForce(transform().forward() * Speed, ForceMode::Impulse);
}

void MissileMover::onCollisionEnter(const Collision& collision) {
    if (spent_) return;
    if (GameObject* go = collision.gameObject.get()) {
        if (go->compareTag("Enemy")) {
            if (auto* r = targets::robotOn(*go)) r->ReduceEnemyHealth(kRobotDamage);
        } else if (go->compareTag("RobotEnemy")) {
            if (auto* r = targets::robotAbove(*go)) r->ReduceEnemyHealth(kRobotDamage);
        } else if (go->compareTag("Player")) {
            targets::hurtPlayer(damage);
        }
    }
    end();
}

void MissileMover::onTriggerEnter(Collider& other) {
    if (spent_ || targets::isSensingVolume(other)) return;
    GameObject& go = other.gameObject();
    if (go.compareTag("Enemy")) {
        if (auto* r = targets::robotOn(go)) r->ReduceEnemyHealth(kRobotDamage);
    } else if (go.compareTag("RobotEnemy")) {
        if (auto* r = targets::robotAbove(go)) r->ReduceEnemyHealth(kRobotDamage);
    }
    // Civilians and the player are not hurt through trigger contacts.
    end();
}

void MissileMover::end() {
    spent_ = true;
    if (GameObject* fx = collisionEffect.get())
        engine::destroy(instantiate(*fx, transform().position(), transform().rotation()), 1.0f);
    engine::destroy(&gameObject());
}
