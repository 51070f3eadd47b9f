#include "combat/EnemyMissileMover.h"

#include "combat/Targets.h"
#include "platform/physics/Collision.h"
#include "platform/physics/Rigidbody.h"

using namespace engine;

VT_REGISTER(EnemyMissileMover, 0) {
    c.field("Lifetime", &EnemyMissileMover::Lifetime);
    c.field("Speed", &EnemyMissileMover::Speed);
    c.field("damage", &EnemyMissileMover::damage);
    c.field("collisionEffect", &EnemyMissileMover::collisionEffect);
}

void EnemyMissileMover::start() {
    engine::destroy(&gameObject(), static_cast<float>(Lifetime));
    if (Rigidbody* rb = getComponent<Rigidbody>()) rb->addForce(transform().forward() * Speed, ForceMode::Impulse);
}

void EnemyMissileMover::onCollisionEnter(const Collision& collision) {
    if (spent_) return;
    spent_ = true;
    GameObject* go = collision.gameObject.get();
    if (go && go->compareTag("Player")) targets::hurtPlayer(damage);
    if (GameObject* fx = collisionEffect.get())
        engine::destroy(instantiate(*fx, transform().position(), transform().rotation()), 1.0f);
    engine::destroy(&gameObject());
}
