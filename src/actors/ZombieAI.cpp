/*
 * Drives a zombie from distance and touch. update() chases the active player form while isInRange
 * holds, and the collision callbacks clear that flag during contact, which stops new destinations
 * and lets the attack play. ReduceEnemyHealth() takes the hits and sets dead, which ends the chase
 * and the attacks while the body remains.
 */
#include "actors/ZombieAI.h"

#include "actors/MinimapItem.h"
#include "core/GameManager.h"
#include "core/SpawnLocation.h"
#include "platform/anim/Animator.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/Collision.h"
#include "ui/UIManager.h"

using namespace engine;

VT_REGISTER(ZombieAI, 0) {
    c.field("agent", &ZombieAI::agent);
    c.field("anim", &ZombieAI::anim);
    c.field("bloodeffect", &ZombieAI::bloodeffect);
    c.field("target", &ZombieAI::target);
    c.field("enemyHealth", &ZombieAI::enemyHealth);
    c.field("maxRange", &ZombieAI::maxRange);
    c.field("continousAttack", &ZombieAI::continousAttack);
    c.field("isInRange", &ZombieAI::isInRange);
    c.field("destroyPoints", &ZombieAI::destroyPoints);
    c.field("dead", &ZombieAI::dead);
    c.field("healthSlider", &ZombieAI::healthSlider);
    c.method("ReduceEnemyHealth", &ZombieAI::ReduceEnemyHealth);
}

namespace {
bool touchesPlayer(const Collision& c) {
    const Collider* other = c.collider.get();
    return other && other->gameObject().compareTag("Player");
}
}  // namespace

void ZombieAI::start() {
    agent = getComponent<NavMeshAgent>();
    anim = getComponent<Animator>();
    instance = this;
}

void ZombieAI::onDestroy() {
    // A zombie started later may hold the slot by now, so only the current holder clears it.
    if (instance == this) instance = nullptr;
}

void ZombieAI::update() {
    GameManager* gm = GameManager::instance;
    GameObject* player = gm ? gm->activePlayer.get() : nullptr;
    if (!player) return;
    target = &player->transform();
    playerPos = target->position() - transform().position();
    Animator* a = anim.get();
    // Distances are compared squared: 900 means 30 units, so a player 20 units away gives 400 and
    // is chased. Despite its name, isInRange tells only that the player is not being touched.
    if (playerPos.sqrLength() < maxRange && isInRange && !dead) {
        if (a) a->setBool("Walk", true);
        if (NavMeshAgent* ag = agent.get()) ag->setDestination(target->position());
    } else if (!continousAttack && !dead) {
        // Out of range the agent keeps its last destination.
        if (a) a->setBool("Walk", false);
    }
}

void ZombieAI::onCollisionEnter(const Collision& collision) {
    if (!touchesPlayer(collision)) return;
    // Stops update() from sending the agent on and from setting "Walk" again over the attack.
    isInRange = false;
    Animator* a = anim.get();
    if (a) a->setBool("Walk", false);
    if (!dead && a) a->setTrigger("Attack");
}

void ZombieAI::onCollisionExit(const Collision& collision) {
    if (!touchesPlayer(collision)) return;
    isInRange = true;
    if (Animator* a = anim.get()) a->setBool("Walk", true);
}

void ZombieAI::ReduceEnemyHealth(float damage) {
    enemyHealth -= damage;
    if (Slider* s = healthSlider.get()) s->setValue(enemyHealth);
    Animator* a = anim.get();
    // A hit of 10 on 30 health leaves 20, which bleeds, plays the reaction and returns. A
    // remainder between 0 and 1, such as 0.5, passes both this test and the death test with no
    // reaction.
    if (enemyHealth >= kBleedLow && enemyHealth <= kBleedHigh) {
        if (GameObject* blood = bloodeffect.get()) {
            Transform* spot = transform().child(2);
            Transform& at = spot ? *spot : transform();
            engine::destroy(instantiate(*blood, at.position(), at.rotation()), kBloodFor);
        }
        if (a) a->setTrigger("Hit");
        return;
    }
    // The body stays for 3 s and can still be hit; the dead test keeps it from being credited
    // again.
    if (enemyHealth > 0 || dead) return;
    dead = true;
    SpawnLocation* where = getComponent<SpawnLocation>();
    if (UIManager::instance) UIManager::instance->AddToReward(destroyPoints, where ? where->GetIndex() : 0);
    if (a) a->setTrigger("Death");
    // The body lies where it fell: it no longer walks to the last place it
    // was sent.
    if (NavMeshAgent* ag = agent.get()) ag->isStopped = true;
    // The icon goes now, ahead of the body.
    if (MinimapItem* icon = getComponent<MinimapItem>()) icon->DestroyItem(true);
    engine::destroy(&gameObject(), kRemoveAfter);
}
