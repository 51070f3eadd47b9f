/*
 * Moves the tiger each frame from the joystick axes and runs its attacks through two flags and a
 * list of coroutines. isPunching stops update() altogether, while isJumping adds the pounce's
 * forward motion and holds off the ground snap. Button handlers only set triggers or start
 * sequences; the blow and the leap begin when the clip calls the paw methods or AttackForward,
 * which also schedule the calls that clear the flags. All guns share firing_, so they stop
 * together.
 */
#include "player/TigerController.h"

#include "core/Progress.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/input/VirtualInput.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Slider.h"
#include "services/AdManager.h"
#include "ui/UIManager.h"

using namespace engine;

// "StopEffect" and "StopMoving" are also passed to invoke below, so these names must match those
// calls.
VT_REGISTER(TigerController, 0) {
    c.field("controller", &TigerController::controller);
    c.field("anim", &TigerController::anim);
    c.field("speed", &TigerController::speed);
    c.field("gravity", &TigerController::gravity);
    c.field("headCombatDamage", &TigerController::headCombatDamage);
    c.field("player_Bullet", &TigerController::player_Bullet);
    c.field("bulletEffect", &TigerController::bulletEffect);
    c.field("player_Bullet1", &TigerController::player_Bullet1);
    c.field("Missile", &TigerController::Missile);
    c.field("bullets_spawnPoints", &TigerController::bullets_spawnPoints);
    c.field("myAudio", &TigerController::myAudio);
    c.field("jumpAud", &TigerController::jumpAud);
    c.field("footAudio", &TigerController::footAudio);
    c.field("neckClip", &TigerController::neckClip);
    c.field("left", &TigerController::left);
    c.field("right", &TigerController::right);
    c.field("jumpSprite", &TigerController::jumpSprite);
    c.method("FireBullet", &TigerController::FireBullet);
    c.method("FireBullet1", &TigerController::FireBullet1);
    c.method("FireMissile", &TigerController::FireMissile);
    c.method("RightPunch", &TigerController::RightPunch);
    c.method("LeftPunch", &TigerController::LeftPunch);
    c.method("Attack", &TigerController::Attack);
    c.method("LockControls", &TigerController::LockControls);
    c.method("RightPaw", &TigerController::RightPaw);
    c.method("LeftPaw", &TigerController::LeftPaw);
    c.method("AttackForward", &TigerController::AttackForward);
    c.method("FR", &TigerController::FR);
    c.method("FL", &TigerController::FL);
    c.method("BR", &TigerController::BR);
    c.method("BL", &TigerController::BL);
    c.method("Neck", &TigerController::Neck);
    c.method("StopEffect", &TigerController::StopEffect);
    c.method("StopMoving", &TigerController::StopMoving);
}

// ---------------------------------------------------------------------------
// Walking.
void TigerController::update() {
    if (isPunching) return;  // a strike freezes it: no turn, no move, no gravity
    const float dt = Time::deltaTime();
    Transform& t = transform();
    if (isJumping) t.translate({0, 0, kPounceSpeed * dt});  // the pounce, past the controller's collisions
    const float h = Input::axis("Horizontal");
    const float v = Input::axis("Vertical");
    t.rotate(Vec3::up(), h * kTurnRate * dt, Transform::Space::World);
    // A sharp turn while pushing forward cuts the speed. With v 0.8 and h 0.5 the tiger moves at
    // 0.8 * 3 = 2.4 units per second, not 0.8 * 25 = 20.
    const bool hardTurn = v > 0.6f && (h > 0.4f || h < -0.4f);
    moveDirection = t.transformDirection({0, 0, v * (hardTurn ? kHardTurnSpeed : speed)});
    // The vector is rebuilt every frame, so falling speed does not build up. With gravity 10 and a
    // frame of 0.02 s this adds a drop of only 0.004 units; the snap below does most of the
    // lowering.
    moveDirection.y -= gravity * dt;
    CharacterController* cc = controller.get();
    if (cc) cc->move(moveDirection * dt);
    // Set after the move, so it counts from the next frame; the first move uses the field's
    // starting value.
    speed = v > 0 ? kForwardSpeed : kBackSpeed;
    if (Animator* a = anim.get()) {
        a->setFloat("Walk", v);
        a->setFloat("Turn", h);
    }
    // Tested after the move, so it sees the new ground contact. The drop is a fixed distance, not
    // scaled by frame time, and is skipped in a pounce so that the leap is not pulled down.
    if (cc && !cc->isGrounded() && !isJumping) cc->move({0, -kGroundSnap, 0});
}

void TigerController::onDisable() { firing_.clear(); }  // deactivation ends the sequences

// ---------------------------------------------------------------------------
// Guns and missiles: each held button runs its sequence; releasing any of
// them stops them all.
void TigerController::stopFiring() {
    // The ids do not record which button they belong to, so a release cannot stop one gun alone.
    for (uint64_t id : firing_) stopCoroutine(id);
    firing_.clear();
}

// Fires from the first two muzzles. An empty flash is allowed: the second gun and the missiles
// pass none.
void TigerController::pair(const Ref<GameObject>& shot, const Ref<GameObject>& flash) {
    if (bullets_spawnPoints.size() < 2) {
        Log::warning("TigerController on '" + gameObject().name() + "': bullets_spawnPoints needs two muzzles");
        return;
    }
    for (int i = 0; i < 2; ++i)
        if (Transform* m = bullets_spawnPoints[i].get(); m && shot) instantiate(*shot, m->position(), m->rotation());
    for (int i = 0; i < 2; ++i)
        if (Transform* m = bullets_spawnPoints[i].get(); m && flash)
            engine::destroy(instantiate(*flash, m->position(), m->rotation()), 1.0f);
}

// The loop has no exit of its own; it runs until stopFiring() or deactivation ends it. The same
// holds for the two sequences below.
Task TigerController::Firing() {
    for (;;) {
        pair(player_Bullet, bulletEffect);
        co_await WaitForSeconds(0.3f);
    }
}

Task TigerController::Firing1() {
    for (;;) {
        pair(player_Bullet1, nullptr);
        co_await WaitForSeconds(0.3f);
    }
}

Task TigerController::FireMissile1() {
    for (;;) {
        pair(Missile, nullptr);
        co_await WaitForSeconds(0.5f);
    }
}

// Each press adds a sequence without stopping those already running, so different guns can fire
// together.
void TigerController::FireBullet(bool val) {
    if (val) firing_.push_back(startCoroutine(Firing()));
    else stopFiring();
}

void TigerController::FireBullet1(bool val) {
    // Release is handled before the unlock and energy tests, so it works even if the energy has
    // run out since the press.
    if (!val) {
        stopFiring();
        return;
    }
    if (!progress::skillUnlocked(3)) {
        if (UIManager* ui = UIManager::instance) ui->showPopUpUnlockSkill(3);
        return;
    }
    if (energy(1)) firing_.push_back(startCoroutine(Firing1()));  // the second gun spends none
}

void TigerController::FireMissile(bool val) {
    if (val) firing_.push_back(startCoroutine(FireMissile1()));
    else stopFiring();
}

// Whether the energy bar holds `need`; when it does not, the message and the
// prompt toward the refill.
bool TigerController::energy(float need) {
    // A missing UI or bar counts as too little energy. Nothing is spent here; Attack subtracts its
    // own cost.
    UIManager* ui = UIManager::instance;
    Slider* bar = ui ? ui->powerBar.get() : nullptr;
    if (bar && bar->value() >= need) return true;
    if (AdManager::Instance) AdManager::Instance->ShowMessage("Not enough energy to cast skills");
    if (ui) setActive(ui->taptap, true);
    return false;
}

// ---------------------------------------------------------------------------
// Strikes and the pounce.
void TigerController::RightPunch() {
    // The freeze starts with the press and ends 0.5 s after the clip calls the paw method. A clip
    // without that call would leave the tiger frozen.
    isPunching = true;
    if (Animator* a = anim.get()) a->setTrigger("Right");
}

void TigerController::LeftPunch() {
    isPunching = true;
    if (Animator* a = anim.get()) a->setTrigger("Left");
}

void TigerController::Attack() {
    if (!energy(1)) return;
    // Used without null checks because energy(1) returns true only when both the UI and its bar
    // exist.
    Slider* bar = UIManager::instance->powerBar.get();
    bar->setValue(bar->value() - 1);
    if (Animator* a = anim.get()) a->setTrigger("Attack");
}

void TigerController::paw(const char* line) {
    Log::debug(line);
    setActive(headCombatDamage, true);
    invoke("StopEffect", kStrikeRest);
}
void TigerController::RightPaw() { paw("Right Paw"); }
void TigerController::LeftPaw() { paw("Left Paw"); }

void TigerController::AttackForward() {
    if (AudioSource* a = myAudio.get()) {
        // Footsteps leave the shared source at pitch 2, so the pitch is put back for the roar of
        // the leap.
        a->pitch = 1;
        a->playOneShot(jumpAud);
    }
    setActive(headCombatDamage, true);
    isJumping = true;
    // Two seconds at 50 units per second carry the tiger 100 units forward, on top of any walking.
    invoke("StopMoving", kPounceTime);
}

void TigerController::StopEffect() { isPunching = false; }
void TigerController::StopMoving() { isJumping = false; }

void TigerController::step(int foot) {
    AudioSource* a = myAudio.get();
    // A list with fewer than four clips is allowed; the feet without an entry are silent.
    if (!a || foot >= static_cast<int>(footAudio.size())) return;
    a->pitch = 2;
    a->playOneShot(footAudio[static_cast<size_t>(foot)]);
}
void TigerController::FR() { step(0); }
void TigerController::FL() { step(1); }
void TigerController::BR() { step(2); }
void TigerController::BL() { step(3); }

void TigerController::Neck() {
    if (AudioSource* a = myAudio.get()) a->playOneShot(neckClip);
}

// ---------------------------------------------------------------------------
// The strike-button lock: 0 the left paw, 1 the right paw, 2 the pounce.
void TigerController::LockControls(int num) {
    // Other numbers are ignored, because Unlock would take them for the pounce button.
    if (num < 0 || num > 2) return;
    startCoroutine(Unlock(num));
}

Task TigerController::Unlock(int num) {
    auto tint = [](const Ref<Button>& b, const Color& c) {
        if (Button* btn = b.get())
            if (Image* img = btn->getComponent<Image>()) img->color = c;
    };
    auto interactable = [](const Ref<Button>& b, bool on) {
        if (Button* btn = b.get()) btn->interactable = on;
    };
    // Refers to a member, not to a local copy, so it is still valid after the wait.
    const Ref<Button>& pressed = num == 0 ? left : num == 1 ? right : jumpSprite;
    // A pounce blocks only its own button, while a paw strike blocks all three.
    if (num == 2) {
        interactable(jumpSprite, false);
    } else {
        interactable(left, false);
        interactable(right, false);
        interactable(jumpSprite, false);
    }
    tint(pressed, Color::red());
    co_await WaitForSeconds(kLockTime);
    tint(pressed, Color::white());
    // All three buttons come back, whichever one was pressed.
    interactable(left, true);
    interactable(right, true);
    interactable(jumpSprite, true);
}
