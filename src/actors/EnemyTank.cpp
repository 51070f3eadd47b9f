/*
 * Aims and fires from update() and handles damage in ReduceEnemyHealth(), with the dead flag
 * shared between them. Each frame takes the active player form as target, turns the tank, tests
 * the range and then the fire timer. Without an active player the frame ends early and the last
 * range result stands.
 */
#include "actors/EnemyTank.h"

#include "actors/MinimapItem.h"
#include "core/GameManager.h"
#include "core/SpawnLocation.h"
#include "platform/Time.h"
#include "ui/UIManager.h"

using namespace engine;

VT_REGISTER(EnemyTank, 0) {
    c.field("rocket", &EnemyTank::rocket);
    c.field("WeaponsPivot", &EnemyTank::WeaponsPivot);
    c.field("maxRange", &EnemyTank::maxRange);
    c.field("tankHealth", &EnemyTank::tankHealth);
    c.field("healthSlider", &EnemyTank::healthSlider);
    c.field("target", &EnemyTank::target);
    c.field("blast", &EnemyTank::blast);
    c.field("fireRate", &EnemyTank::fireRate);
    c.field("destroyPoints", &EnemyTank::destroyPoints);
    c.field("destroyedMesh", &EnemyTank::destroyedMesh);
    c.method("ReduceEnemyHealth", &EnemyTank::ReduceEnemyHealth);
}

void EnemyTank::update() {
    GameManager* gm = GameManager::instance;
    GameObject* player = gm ? gm->activePlayer.get() : nullptr;
    if (!player || !player->activeInHierarchy()) return;
    target = &player->transform();
    Transform& self = transform();
    // A full look-at: the tank tilts when the player stands higher or lower.
    self.lookAt(target->position());

    playerPos = target->position() - self.position();
    // Both sides are squares, so no root is needed: 1600 means 40 units, and a player 30 units
    // away gives 900 and is in range.
    isInRange = playerPos.sqrLength() < maxRange;
    if (!isInRange) return;

    // The tank heeds neither the game-over nor the transforming flag: it
    // fires while the player form is there to be fired at.
    float now = static_cast<float>(Time::time());
    if (now > nextFireTime) {
        // Restarting from the current time drops the time spent out of range. With a rate of 3, a
        // player arriving at 10 s is fired at immediately and next after 13 s, with no burst to
        // catch up.
        nextFireTime = now;
        GameObject* pivot = WeaponsPivot.empty() ? nullptr : WeaponsPivot.front().get();
        if (!dead && pivot)
            if (GameObject* r = rocket.get()) instantiate(*r, pivot->transform().position(), pivot->transform().rotation());
        nextFireTime += fireRate;
    }
}

void EnemyTank::ReduceEnemyHealth(float damage) {
    tankHealth -= damage;
    if (Slider* s = healthSlider.get()) s->setValue(tankHealth);
    // The dead test makes the destruction run once, however many hits land before the object is
    // gone. From 200, hits of 80 leave 120, 40 and -40, and the third destroys it.
    if (tankHealth > 0 || dead) return;

    SpawnLocation* where = getComponent<SpawnLocation>();
    if (UIManager::instance) UIManager::instance->AddToReward(destroyPoints, where ? where->GetIndex() : 0);
    Transform& t = transform();
    if (GameObject* b = blast.get()) engine::destroy(instantiate(*b, t.position(), t.rotation()), kBlastFor);
    dead = true;
    tankHealth = 0;
    if (MinimapItem* icon = getComponent<MinimapItem>()) icon->DestroyItem(true);
    if (GameObject* wreck = destroyedMesh.get()) instantiate(*wreck, t.position(), t.rotation());
    if (GameManager::instance) GameManager::instance->num -= 1;
    engine::destroy(&gameObject());
}
