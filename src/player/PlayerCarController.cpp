/*
 * FireBullet starts or stops the Firing coroutine, which calls fireVolley every 0.3 s, with
 * firingId_ as the handle they share. Separately, update() watches the player's health and swaps
 * the car for its wreck at zero.
 */
#include "player/PlayerCarController.h"

#include "core/GameManager.h"
#include "platform/Log.h"

using namespace engine;

VT_REGISTER(PlayerCarController, 0) {
    c.field("player_Bullet", &PlayerCarController::player_Bullet);
    c.field("bulletEffect", &PlayerCarController::bulletEffect);
    c.field("bullets_spawnPoints", &PlayerCarController::bullets_spawnPoints);
    c.field("isFire", &PlayerCarController::isFire);
    c.field("deadPlayer", &PlayerCarController::deadPlayer);
    c.method("FireBullet", &PlayerCarController::FireBullet);
}

void PlayerCarController::update() {
    GameManager* gm = GameManager::instance;
    if (!gm || gm->playerHealth > 0) return;
    // The car does not survive its driver's death: its wreck takes its place
    // for the rest of the level.
    Transform& t = transform();
    if (GameObject* wreck = deadPlayer.get()) instantiate(*wreck, t.position(), t.rotation());
    engine::destroy(&gameObject());
    // The object still exists after destroy(), so disabling keeps another update() from spawning a
    // second wreck.
    setEnabled(false);
}

void PlayerCarController::FireBullet(bool val) {
    isFire = val;
    // One sequence at a time: a release stops the running one at once.
    if (firingId_) stopCoroutine(firingId_);
    firingId_ = 0;
    // A repeated press restarts the sequence instead of adding a second one.
    if (val) firingId_ = startCoroutine(Firing());
}

Task PlayerCarController::Firing() {
    // The first volley comes before any wait, and isFire is checked only after each interval.
    do {
        fireVolley();
        co_await WaitForSeconds(kVolleyInterval);
    } while (isFire);
    // Reached when isFire is cleared directly; FireBullet(false) stops the coroutine during its
    // wait and resets the handle itself.
    firingId_ = 0;
}

void PlayerCarController::fireVolley() {
    if (bullets_spawnPoints.size() < 2) {
        Log::warning("PlayerCarController on '" + gameObject().name() + "': bullets_spawnPoints needs two muzzles");
        return;
    }
    for (int i = 0; i < 2; ++i)
        if (Transform* m = bullets_spawnPoints[i].get(); m && player_Bullet)
            instantiate(*player_Bullet, m->position(), m->rotation());
    for (int i = 0; i < 2; ++i)
        if (Transform* m = bullets_spawnPoints[i].get(); m && bulletEffect)
            engine::destroy(instantiate(*bulletEffect, m->position(), m->rotation()), 1.0f);
}
