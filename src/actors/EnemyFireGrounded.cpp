/*
 * Aims and fires at the active player form from update(), and handles damage and death. The range
 * test comes first each frame and drives the animator; turning, volleys and the one-time start of
 * the shooting animation follow only for a living gunner in range. ReduceEnemyHealth() sets
 * `dead`, which stops these later steps during the two seconds before the object is removed.
 */
#include "actors/EnemyFireGrounded.h"

#include "actors/MinimapItem.h"
#include "core/GameManager.h"
#include "core/SpawnLocation.h"
#include "platform/Time.h"
#include "platform/anim/Animator.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "ui/UIManager.h"

using namespace engine;

VT_REGISTER(EnemyFireGrounded, 0) {
    c.field("bullet", &EnemyFireGrounded::bullet);
    c.field("target", &EnemyFireGrounded::target);
    c.field("bulletSpawnLocation", &EnemyFireGrounded::bulletSpawnLocation);
    c.field("fireRate", &EnemyFireGrounded::fireRate);
    c.field("maxRange", &EnemyFireGrounded::maxRange);
    c.field("enemyHealth", &EnemyFireGrounded::enemyHealth);
    c.field("mainCanvas", &EnemyFireGrounded::mainCanvas);
    c.field("healthSlider", &EnemyFireGrounded::healthSlider);
    c.field("lockToY", &EnemyFireGrounded::lockToY);
    c.field("destroyPoints", &EnemyFireGrounded::destroyPoints);
    c.method("ReduceEnemyHealth", &EnemyFireGrounded::ReduceEnemyHealth);
    c.method("StopMovement", &EnemyFireGrounded::StopMovement);
    c.method("StartAnimation", &EnemyFireGrounded::StartAnimation);
    c.method("StopAnimation", &EnemyFireGrounded::StopAnimation);
    c.method("Explode", &EnemyFireGrounded::Explode);
}

void EnemyFireGrounded::start() {
    rb = getComponent<Rigidbody>();
    anime = getComponent<Animator>();
    invoke("StopMovement", kStopMovingAfter);
}

void EnemyFireGrounded::onAnimatorMove() {
    // The clip's own root motion is replaced by a slide along the facing at
    // the speed the animation gives in "WalkSpeed".
    Animator* a = anime.get();
    if (!a) return;
    Transform& t = transform();
    // Scaling by the frame time keeps the pace independent of the frame rate: a WalkSpeed of 2
    // over a 0.02 s frame moves it 0.04.
    t.setPosition(t.position() + t.forward() * (a->getFloat("WalkSpeed") * Time::deltaTime()));
}

void EnemyFireGrounded::update() {
    // This runs before `target` is refreshed below, so the health bar faces the form that was
    // active on the previous frame.
    if (GameObject* canvas = mainCanvas.get())
        if (Transform* seen = target.get()) canvas->transform().lookAt(seen->position());

    GameManager* gm = GameManager::instance;
    GameObject* player = gm ? gm->activePlayer.get() : nullptr;
    if (!player) return;
    target = &player->transform();
    Transform& self = transform();
    playerPos = target->position() - self.position();

    Animator* a = anime.get();
    // Both sides are squared, which saves a square root: the default 400 means a range of 20. A
    // player offset by 12 and 16 is exactly 20 away and counts as out of range.
    if (playerPos.sqrLength() < maxRange) {
        if (a) a->setBool("Fire", true);
        isInRange = true;
    } else {
        if (a) a->setBool("Fire", false);
        isInRange = false;
        // Sets triggerAnime again, so the next entry into range calls StartAnimation() once more.
        StopAnimation();
        return;
    }
    if (dead) return;

    self.lookAt(target->position());
    // lookAt() also tilts the body toward a higher or lower player; keeping only the y angle
    // leaves it upright.
    if (lockToY) self.setEulerAngles({0, self.eulerAngles().y, 0});

    // A player who changes form after the game is over is no longer shot at;
    // either alone leaves the gun firing.
    if (!(gm->gameOver && gm->isTransforming)) {
        float now = static_cast<float>(Time::time());
        if (now > nextFireTime) {
            // The next volley is timed from this one, not from a fixed schedule. With fireRate 1,
            // a volley at 10.02 s allows the next after 11.02 s, and time spent out of range is
            // not made up with extra volleys.
            nextFireTime = now;
            for (const Ref<Transform>& m : bulletSpawnLocation) {
                Transform* muzzle = m.get();
                if (!muzzle) continue;
                // Each muzzle aims for itself, so shots can go up or down even when lockToY keeps
                // the body level.
                muzzle->lookAt(target->position());
                if (GameObject* shot = bullet.get()) instantiate(*shot, muzzle->position(), muzzle->rotation());
            }
            nextFireTime += fireRate;
        }
    }
    if (triggerAnime) {
        triggerAnime = false;
        StartAnimation();
    }
}

void EnemyFireGrounded::StartAnimation() {
    startFire = true;
    if (Animator* a = anime.get()) a->setBool("Shoot", true);
}

void EnemyFireGrounded::StopAnimation() {
    startFire = false;
    triggerAnime = true;
}

void EnemyFireGrounded::StopMovement() {
    if (Animator* a = anime.get()) a->setBool("Shoot", false);
}

// Lets physics move the bodies in the hierarchy and switches their box colliders on, so the parts
// can fall and collide.
void EnemyFireGrounded::Explode() {
    for (Rigidbody* body : gameObject().getComponentsInChildren<Rigidbody>(true)) body->isKinematic = false;
    for (BoxCollider* box : gameObject().getComponentsInChildren<BoxCollider>(true)) box->setEnabled(true);
}

void EnemyFireGrounded::ReduceEnemyHealth(float damage) {
    enemyHealth -= damage;
    // The bar is updated before the death check, so it also receives the value left by the lethal
    // hit.
    if (Slider* s = healthSlider.get()) s->setValue(enemyHealth);
    // The object stays for two seconds after death, and hits in that time must not credit the
    // points again.
    if (enemyHealth > 0 || dead) return;

    SpawnLocation* where = getComponent<SpawnLocation>();
    // Without a SpawnLocation the reward is reported with index 0.
    if (UIManager::instance) UIManager::instance->AddToReward(destroyPoints, where ? where->GetIndex() : 0);

    Transform& t = transform();
    Transform* first = t.child(0);
    if (first && first->gameObject().compareTag("SparkEffect")) {
        first->gameObject().setActive(true);
        Explode();
        if (Animator* a = anime.get()) a->setEnabled(false);
    }
    dead = true;
    if (Animator* a = anime.get()) a->setTrigger("Dead");
    if (GameObject* canvas = mainCanvas.get()) canvas->setActive(false);
    // Detaching comes after the child lookup and leaves the parent without this gunner while the
    // body waits for removal.
    t.setParent(nullptr);
    if (Rigidbody* body = rb.get()) engine::Engine::current().destroyImmediate(body);
    engine::destroy(&gameObject(), kRemoveAfter);
    if (MinimapItem* icon = getComponent<MinimapItem>()) icon->DestroyItem(true);
}
