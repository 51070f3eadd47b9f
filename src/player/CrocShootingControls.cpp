/*
 * Each frame update() turns the held fire buttons into paired shots, then turns and moves the body
 * and feeds the walk animation. The attacks run beside it as chains of delayed calls: SweepDamage,
 * FlameDamage and ChargeDamage each queue DisableEffects, which hides the flame and charge objects
 * and switches the box collider back on. The sweep's cooldown is separate: Sweep sets sweeptimer,
 * and update() then runs FillTimer until the overlay is full.
 */
#include "player/CrocShootingControls.h"

#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Image.h"
#include "player/ShakeObject.h"

using namespace engine;

VT_REGISTER(CrocShootingControls, 0) {
    c.field("controller", &CrocShootingControls::controller);
    c.field("anim", &CrocShootingControls::anim);
    c.field("speed", &CrocShootingControls::speed);
    c.field("gravity", &CrocShootingControls::gravity);
    c.field("missileRate", &CrocShootingControls::missileRate);
    c.field("fireRateSound", &CrocShootingControls::fireRateSound);
    c.field("player_Bullet", &CrocShootingControls::player_Bullet);
    c.field("bulletEffect", &CrocShootingControls::bulletEffect);
    c.field("missile", &CrocShootingControls::missile);
    c.field("missileEffect", &CrocShootingControls::missileEffect);
    c.field("bullet_shells", &CrocShootingControls::bullet_shells);
    c.field("bullets_spawnPoints", &CrocShootingControls::bullets_spawnPoints);
    c.field("sweep", &CrocShootingControls::sweep);
    c.field("flame", &CrocShootingControls::flame);
    c.field("charge", &CrocShootingControls::charge);
    c.field("sweepButton", &CrocShootingControls::sweepButton);
    c.field("sweeptimer", &CrocShootingControls::sweeptimer);
    // invoke() names SweepDamage, FlameDamage and DisableEffects by string, so a rename must
    // change the name here and in those calls together.
    c.method("Sweep", &CrocShootingControls::Sweep);
    c.method("SweepDamage", &CrocShootingControls::SweepDamage);
    c.method("Flame", &CrocShootingControls::Flame);
    c.method("FlameDamage", &CrocShootingControls::FlameDamage);
    c.method("Charge", &CrocShootingControls::Charge);
    c.method("ChargeDamage", &CrocShootingControls::ChargeDamage);
    c.method("DisableEffects", &CrocShootingControls::DisableEffects);
    c.method("FillTimer", &CrocShootingControls::FillTimer);
}

void CrocShootingControls::start() {
    // References set beforehand are kept. Without a controller update() still turns and fires but
    // does not move; a missing animator merely skips the animation calls.
    if (!controller) controller = getComponent<CharacterController>();
    if (!anim) anim = getComponent<Animator>();
    if (!controller) Log::error("CrocShootingControls on '" + gameObject().name() + "': no CharacterController to move with");
}

Collider* CrocShootingControls::box() const { return gameObject().getComponent<BoxCollider>(); }

Image* CrocShootingControls::overlay() const {
    GameObject* b = sweepButton.get();
    Transform* t = b ? b->transform().child(1) : nullptr;
    return t ? t->gameObject().getComponent<Image>() : nullptr;
}

void CrocShootingControls::shake(float power) {
    if (Camera* cam = Camera::main())
        if (auto* s = cam->getComponent<ShakeObject>()) s->ShakeCamera(power, kShakeTime);
}

void CrocShootingControls::volley(const Ref<GameObject>& shot, const Ref<GameObject>& flash) {
    // The first two entries are used and later ones ignored. An empty slot silences that muzzle
    // alone, and an unset template skips its half of the volley.
    if (bullets_spawnPoints.size() < 2) {
        Log::warning("CrocShootingControls on '" + gameObject().name() + "': bullets_spawnPoints needs two muzzles");
        return;
    }
    for (int i = 0; i < 2; ++i)
        if (Transform* m = bullets_spawnPoints[i].get(); m && shot) instantiate(*shot, m->position(), m->rotation());
    for (int i = 0; i < 2; ++i)
        if (Transform* m = bullets_spawnPoints[i].get(); m && flash)
            engine::destroy(instantiate(*flash, m->position(), m->rotation()), 1.0f);
}

void CrocShootingControls::update() {
    const float now = static_cast<float>(Time::time());
    const float dt = Time::deltaTime();

    // The time stamp is set to the volley's time and then advanced by the
    // rate, so a held button fires at once and then every twice the rate.
    if (VirtualInput::button("FireBullets")) {
        for (auto& s : bullet_shells) setActive(s, true);
        if (now > nextFireTimeSound + fireRateSound) {
            nextFireTimeSound = now;
            shake(kGunShake);
            volley(player_Bullet, bulletEffect);
            nextFireTimeSound += fireRateSound;
        }
    } else {
        for (auto& s : bullet_shells) setActive(s, false);
    }
    // With the default rate of 0.5, a volley at 3.0 s stores 3.5, so the next one needs a time
    // past 4.0 s.
    if (VirtualInput::button("FireMissile") && now > nextFireTime + missileRate) {
        nextFireTime = now;
        shake(kMissileShake);  // after the gun's: in a frame with both, this shake wins
        volley(missile, missileEffect);
        nextFireTime += missileRate;
    }

    const float h = VirtualInput::axis("Horizontal");
    const float v = VirtualInput::axis("Vertical");
    // Turning comes before the move vector is built, so this frame's step already follows the new
    // heading.
    transform().rotate(Vec3::up(), h * kTurnRate * dt, Transform::Space::World);
    moveDirection = transform().transformDirection({0, 0, v * speed});
    // The vector is rebuilt from the joystick each frame, so fall speed does not accumulate: at
    // 0.02 s and gravity 10 this takes off 0.2.
    moveDirection.y -= gravity * dt;
    if (CharacterController* cc = controller.get()) cc->move(moveDirection * dt);
    if (Animator* a = anim.get()) a->setFloat("Walk", v * speed);

    if (sweeptimer) FillTimer();
}

// ---------------------------------------------------------------------------
// The attacks.
void CrocShootingControls::Sweep() {
    sweeptimer = true;
    if (GameObject* b = sweepButton.get())
        if (Button* btn = b->getComponent<Button>()) btn->interactable = false;
    if (Image* o = overlay()) o->gameObject().setActive(true);
    if (Animator* a = anim.get()) a->setTrigger("Sweep");
    // The chain ends 1 s after the press (0.5 + 0.5), while the spawned effect runs on its own 4 s
    // life and the cooldown on the overlay's fill.
    invoke("SweepDamage", 0.5f);
    if (GameObject* s = sweep.get())
        engine::destroy(instantiate(*s, transform().position(), transform().rotation()), kSweepLife);
}

void CrocShootingControls::SweepDamage() { invoke("DisableEffects", 0.5f); }

void CrocShootingControls::Flame() {
    if (Animator* a = anim.get()) a->setTrigger("Flame");
    // The flame object appears 1.5 s after the trigger and goes 1.25 s later, at 2.75 s.
    invoke("FlameDamage", 1.5f);
}

void CrocShootingControls::FlameDamage() {
    setActive(flame, true);
    invoke("DisableEffects", 1.25f);
}

void CrocShootingControls::Charge() {
    // The box stays off until DisableEffects runs. Unlike Flame, nothing is queued here:
    // ChargeDamage has to be called separately, and it starts the 1.25 s countdown.
    if (Collider* b = box()) b->setEnabled(false);
    if (Animator* a = anim.get()) a->setTrigger("Charge");
}

void CrocShootingControls::ChargeDamage() {
    setActive(charge, true);
    invoke("DisableEffects", 1.25f);
}

// Shared by the three attacks, so it resets everything whichever one queued it; hiding an object
// that is already hidden is harmless.
void CrocShootingControls::DisableEffects() {
    setActive(flame, false);
    setActive(charge, false);
    if (Collider* b = box()) b->setEnabled(true);
}

void CrocShootingControls::FillTimer() {
    Image* o = overlay();
    if (!o) {
        sweeptimer = false;
        return;
    }
    // A 0.02 s frame adds 0.002, so an empty overlay takes about 500 such frames to fill.
    o->setFillAmount(o->fillAmount() + Time::deltaTime() * kSweepFill);
    // The exact comparison relies on setFillAmount capping the sum at 1, as a frame's step would
    // rarely land on it.
    if (o->fillAmount() == 1.0f) {
        sweeptimer = false;
        if (GameObject* b = sweepButton.get())
            if (Button* btn = b->getComponent<Button>()) btn->interactable = true;
        o->gameObject().setActive(false);
        // Emptied for the next sweep, since Sweep shows the overlay without resetting its fill.
        o->setFillAmount(0);
    }
}
