/*
 * Runs each attack as a chain that starts at a button and ends in a delayed call. A skill handler
 * must get past beginSkill first; it then starts the button lock, mutes myAudio and raises
 * animation layer 1 with a trigger. Methods registered by name, called as the clip plays, bring
 * the effects and blasts, and StopStomp, StopKick or StopWhack lowers the layer again. The skills
 * share the energy bar, layer 1 and the mute flag, so a chain that is cut short leaves these as
 * they are. Gunfire is a separate coroutine known by firingId_, while update() advances the
 * cooldown overlays and watches the player's health.
 */
#include "player/PlayerShootingControls.h"

#include <span>
#include <string>

#include "combat/Targets.h"
#include "core/GameManager.h"
#include "core/Progress.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/render/Camera.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Slider.h"
#include "player/ShakeObject.h"
#include "services/AdManager.h"
#include "ui/UIManager.h"

using namespace engine;

// The strings are lookup names. The invoke calls below use "UnMute", "StopStomp", "StopKick" and
// "StopWhack", so a method renamed here must be renamed there too.
VT_REGISTER(PlayerShootingControls, 0) {
    c.field("deadPlayer", &PlayerShootingControls::deadPlayer);
    c.field("anim", &PlayerShootingControls::anim);
    c.field("player_Bullet", &PlayerShootingControls::player_Bullet);
    c.field("bulletEffect", &PlayerShootingControls::bulletEffect);
    c.field("bullets_spawnPoints", &PlayerShootingControls::bullets_spawnPoints);
    c.field("myAudio", &PlayerShootingControls::myAudio);
    c.field("footAudio", &PlayerShootingControls::footAudio);
    c.field("stomp_effect", &PlayerShootingControls::stomp_effect);
    c.field("stompButton", &PlayerShootingControls::stompButton);
    c.field("crouchButton", &PlayerShootingControls::crouchButton);
    c.field("whackEffect", &PlayerShootingControls::whackEffect);
    c.field("whackCollider", &PlayerShootingControls::whackCollider);
    c.field("kickEffect", &PlayerShootingControls::kickEffect);
    c.field("kickEffect2", &PlayerShootingControls::kickEffect2);
    c.field("kickCollider", &PlayerShootingControls::kickCollider);
    c.field("crouchingEffect", &PlayerShootingControls::crouchingEffect);
    c.field("whackIMG", &PlayerShootingControls::whackIMG);
    c.field("kickIMG", &PlayerShootingControls::kickIMG);
    c.field("stompIMG", &PlayerShootingControls::stompIMG);
    c.field("crouchinhIMG", &PlayerShootingControls::crouchinhIMG);
    c.field("transformationIMG", &PlayerShootingControls::transformationIMG);
    c.field("carIMG", &PlayerShootingControls::carIMG);
    c.field("stompNewAudio", &PlayerShootingControls::stompNewAudio);
    c.field("crouchingClip", &PlayerShootingControls::crouchingClip);
    c.field("stomp", &PlayerShootingControls::stomp);
    c.field("crouch", &PlayerShootingControls::crouch);
    c.method("FireBullet", &PlayerShootingControls::FireBullet);
    c.method("FireBulletStop", &PlayerShootingControls::FireBulletStop);
    c.method("MuteAudio", &PlayerShootingControls::MuteAudio);
    c.method("UnMute", &PlayerShootingControls::UnMute);
    c.method("RightFoot", &PlayerShootingControls::RightFoot);
    c.method("LeftFoot", &PlayerShootingControls::LeftFoot);
    c.method("StompAnim", &PlayerShootingControls::StompAnim);
    c.method("KickAnim", &PlayerShootingControls::KickAnim);
    c.method("WhackAnim", &PlayerShootingControls::WhackAnim);
    c.method("Crouching", &PlayerShootingControls::Crouching);
    c.method("PlayNewStompAudio", &PlayerShootingControls::PlayNewStompAudio);
    c.method("StompDamage", &PlayerShootingControls::StompDamage);
    c.method("KickCollider", &PlayerShootingControls::KickCollider);
    c.method("KickEffect", &PlayerShootingControls::KickEffect);
    c.method("WhackEffect", &PlayerShootingControls::WhackEffect);
    c.method("CrouchingEffect", &PlayerShootingControls::CrouchingEffect);
    c.method("SetLayerWeight", &PlayerShootingControls::SetLayerWeight);
    c.method("StopStomp", &PlayerShootingControls::StopStomp);
    c.method("StopKick", &PlayerShootingControls::StopKick);
    c.method("StopWhack", &PlayerShootingControls::StopWhack);
    c.method("FillTimer", &PlayerShootingControls::FillTimer);
    c.method("FillTimer1", &PlayerShootingControls::FillTimer1);
}

namespace {

Button* buttonOf(const Ref<Image>& img) { return img ? img->getComponent<Button>() : nullptr; }
// Does nothing for an unset image or one without a Button, so the lock can be applied to a partly
// wired scene.
void setInteractable(const Ref<Image>& img, bool on) {
    if (Button* b = buttonOf(img)) b->interactable = on;
}
// The overlay is found by position, as the button's second child; reordering the children in the
// scene breaks the cooldown display. Null when the button, the child or its Image is missing.
Image* overlayOf(GameObject* button) {
    if (!button) return nullptr;
    Transform* t = button->transform().child(1);
    return t ? t->gameObject().getComponent<Image>() : nullptr;
}
// The blasts of the stomp and the crouching slam: first match wins.
using targets::tag;
constexpr float kHeavyBlow = PlayerShootingControls::kBlastDamage;
// Robots and tanks take 1000 from the stomp, traffic vehicles and civilians 100. In the crouching
// slam's table vehicles take the full 1000 as well, and tanks are also pushed.
constexpr targets::Row kStompRows[] = {
    {tag("Enemy"), targets::robotBody, kHeavyBlow},
    {tag("RobotEnemy"), targets::robotOrAncestor, kHeavyBlow},
    {tag("TrafficCar"), targets::trafficVehicle, PlayerShootingControls::kStompBystanderDamage},
    {tag("Civilian"), targets::civilian, PlayerShootingControls::kStompBystanderDamage},
    {tag("EnemyTank"), targets::tank, kHeavyBlow},
};
// Civilians are not hurt.
constexpr targets::Row kCrouchRows[] = {
    {tag("Enemy"), targets::robotBody, kHeavyBlow},
    {tag("RobotEnemy"), targets::robotOrAncestor, kHeavyBlow},
    {tag("TrafficCar"), targets::trafficVehicle, kHeavyBlow},
    {tag("EnemyTank"), targets::tank, kHeavyBlow, PlayerShootingControls::kCrouchTankPush},
};
// Every collider in the sphere around the robot on its own: a target with
// two colliders in range is hurt twice. Pushes go along the robot's facing.
void blast(const Transform& robot, std::span<const targets::Row> rows) {
    // Read once before the loop, so that all targets of one blast are pushed the same way.
    const Vec3 facing = robot.forward();
    for (Collider* c : Physics::overlapSphere(robot.position(), PlayerShootingControls::kBlastRadius))
        targets::strike(rows, c->gameObject(), facing);
}

// Null when there is no UI or no bar; beginSkill treats that as too little energy.
Slider* energyBar() {
    UIManager* ui = UIManager::instance;
    return ui ? ui->powerBar.get() : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Per frame.
void PlayerShootingControls::update() {
    if (stomp) FillTimer();
    if (crouch) FillTimer1();
    GameManager* gm = GameManager::instance;
    if (gm && gm->playerHealth <= 0) {
        Transform& t = transform();
        // The wreck takes its pose from the robot, so it is created before the robot is switched
        // off. Without a template the robot just disappears.
        if (GameObject* wreck = deadPlayer.get()) instantiate(*wreck, t.position(), t.rotation());
        // Deactivation ends this update and every running sequence: the swap happens once.
        gameObject().setActive(false);
    }
}

// ---------------------------------------------------------------------------
// Gunfire.
void PlayerShootingControls::FireBullet(bool val) {
    // The old sequence is stopped before a new one starts, so a repeated press restarts the gun
    // and never doubles its rate.
    isFire = val;
    stopFiring();
    if (val) firingId_ = startCoroutine(Firing());
}

// Ignores its argument and leaves isFire alone: stopping the coroutine is enough, and the next
// FireBullet sets the flag anew.
void PlayerShootingControls::FireBulletStop(bool) { stopFiring(); }

// An id of 0 means that no gun sequence runs, which is also what firing() reports.
void PlayerShootingControls::stopFiring() {
    if (firingId_) stopCoroutine(firingId_);
    firingId_ = 0;
}

// The volley comes before the wait, so the first shots do not have to wait out the 0.3 s interval.
Task PlayerShootingControls::Firing() {
    do {
        fireVolley();
        co_await WaitForSeconds(kVolleyInterval);
    } while (isFire);
    firingId_ = 0;
}

// Uses the first two muzzles and ignores further entries. An empty muzzle loses only its own shot
// and flash; a list that is too short fires nothing and logs a warning on every volley.
void PlayerShootingControls::fireVolley() {
    if (bullets_spawnPoints.size() < 2) {
        Log::warning("PlayerShootingControls on '" + gameObject().name() + "': bullets_spawnPoints needs two muzzles");
        return;
    }
    for (int i = 0; i < 2; ++i)
        if (Transform* m = bullets_spawnPoints[i].get(); m && player_Bullet)
            instantiate(*player_Bullet, m->position(), m->rotation());
    // Each flash lives one second, longer than the 0.3 s between volleys. Under steady fire the
    // flashes of 0, 0.3, 0.6 and 0.9 s coexist, about four per muzzle.
    for (int i = 0; i < 2; ++i)
        if (Transform* m = bullets_spawnPoints[i].get(); m && bulletEffect)
            engine::destroy(instantiate(*bulletEffect, m->position(), m->rotation()), 1.0f);
}

// ---------------------------------------------------------------------------
// Sounds.
void PlayerShootingControls::MuteAudio() {
    // Footsteps play through this source, so they fall silent during a skill. The mute is a plain
    // flag, not a count: one UnMute ends it however many skills have set it.
    if (AudioSource* a = myAudio.get()) a->mute = true;
}
void PlayerShootingControls::UnMute() {
    if (AudioSource* a = myAudio.get()) a->mute = false;
}
void PlayerShootingControls::RightFoot() {
    if (AudioSource* a = myAudio.get(); a && !footAudio.empty()) a->playOneShot(footAudio[0]);
}
void PlayerShootingControls::LeftFoot() {
    // Needs two clips, since the left foot is entry 1; with a single clip only the right foot
    // sounds.
    if (AudioSource* a = myAudio.get(); a && footAudio.size() > 1) a->playOneShot(footAudio[1]);
}

// ---------------------------------------------------------------------------
// Starting a skill.
bool PlayerShootingControls::beginSkill(int unlockId, float need, float cost) {
    UIManager* ui = UIManager::instance;
    // A negative id marks a skill that needs no unlocking. The unlock test comes before the energy
    // test, so a locked skill shows its pop-up and not the energy message.
    if (unlockId >= 0 && progress::getInt(progress::unlockSkillKey(unlockId)) == 0) {
        if (ui) ui->showPopUpUnlockSkill(unlockId);
        return false;
    }
    Slider* energy = energyBar();
    // need and cost are separate. The stomp passes 2 and 2: a bar at 2 drops to 0, and one at 1.9
    // is refused. The crouching slam passes 1 and 0: it needs a unit but keeps it.
    if (!energy || energy->value() < need) {
        if (AdManager::Instance) AdManager::Instance->ShowMessage("Not enough energy to cast skills");
        if (ui) setActive(ui->taptap, true);
        return false;
    }
    // No caller's cost exceeds its need, so the bar cannot go below zero here.
    energy->setValue(energy->value() - cost);
    return true;
}

// The skill clips need layer 1 at full weight; SetLayerWeight takes it back to 0 when the skill
// ends.
void PlayerShootingControls::animateSkill(const char* trigger) {
    if (Animator* a = anim.get()) {
        a->setLayerWeight(1, 1);
        a->setTrigger(trigger);
    }
}

// A refused press returns before anything is locked, muted or animated. The sound returns after 4
// s, just past the 3.5 s button lock, but the layer is lowered by the StopStomp that StompDamage
// schedules.
void PlayerShootingControls::StompAnim() {
    if (!beginSkill(-1, 2, 2)) return;
    startCoroutine(EnableRayCastTarget(stompIMG));
    MuteAudio();
    startCooldown(stompButton.get(), stomp);
    animateSkill("Stomp");
    invoke("UnMute", 4);
}

// No ending is scheduled here: KickEffect, called during the clip, queues StopKick. Until then the
// effects stay visible, the layer stays up and the sound stays muted.
void PlayerShootingControls::KickAnim() {
    if (!beginSkill(1, 1, 1)) return;
    startCoroutine(EnableRayCastTarget(kickIMG));
    MuteAudio();
    setActive(kickEffect, true);
    setActive(kickEffect2, true);
    animateSkill("Hurricane");
}

// As with the kick, the ending hangs on the clip: WhackEffect queues StopWhack, which restores
// sound and layer.
void PlayerShootingControls::WhackAnim() {
    if (!beginSkill(-1, 1, 1)) return;
    startCoroutine(EnableRayCastTarget(whackIMG));
    MuteAudio();
    animateSkill("Whack");
}

// Both endings are scheduled here because CrouchingEffect queues none. StopStomp serves this skill
// too, as it only lowers the layer.
void PlayerShootingControls::Crouching() {
    if (!beginSkill(2, 1, 0)) return;
    startCoroutine(EnableRayCastTarget(crouchinhIMG));
    MuteAudio();
    startCooldown(crouchButton.get(), crouch);
    animateSkill("Crouching");
    invoke("UnMute", 4);
    invoke("StopStomp", 4);
}

// ---------------------------------------------------------------------------
// The button lock: the pressed skill, the other skills and both
// transformation buttons are unusable for 3.5 s.
Task PlayerShootingControls::EnableRayCastTarget(Ref<Image> img) {
    const std::string name = img ? img->gameObject().name() : std::string();
    std::vector<Ref<Image>> others;
    // The pressed skill is left out because the lock treats it differently: it also turns red and
    // stops catching touches, while the others only become non-interactable.
    for (const Ref<Image>& s : {kickIMG, stompIMG, whackIMG, crouchinhIMG})
        if (s && s.get() != img.get()) others.push_back(s);
    // The lock depends on the scene object's name. An image with another name, or none, gets a
    // wait without any lock.
    const bool known = name == "Kick" || name == "Stomp" || name == "Whack" || name == "Crouching";
    if (!known) {
        co_await WaitForSeconds(kLockTime);
        co_return;
    }
    // One lambda does both locking and unlocking, so the two cannot drift apart. Its captures by
    // reference stay valid across the wait because the locals live in the coroutine's frame.
    // Unlocking sets white, not the colour held before.
    auto lock = [&](bool on) {
        if (Image* i = img.get()) {
            i->raycastTarget = !on;
            i->color = on ? Color::red() : Color::white();
        }
        setInteractable(img, !on);
        if (Image* t = transformationIMG.get()) {
            t->raycastTarget = !on;
            t->color = on ? Color::red() : Color::white();
        }
        setInteractable(transformationIMG, !on);
        for (const Ref<Image>& o : others) setInteractable(o, !on);
        setInteractable(carIMG, !on);
    };
    lock(true);
    co_await WaitForSeconds(kLockTime);
    lock(false);
}

// ---------------------------------------------------------------------------
// Cooldown overlays.
void PlayerShootingControls::startCooldown(GameObject* button, bool& flag) {
    // Set even without a button; the next fill() finds no overlay and clears it again.
    flag = true;
    if (!button) return;
    if (Button* b = button->getComponent<Button>()) b->interactable = false;
    if (Image* o = overlayOf(button)) o->gameObject().setActive(true);
}
void PlayerShootingControls::fill(GameObject* button, bool& flag) {
    Image* overlay = overlayOf(button);
    if (!overlay) {
        flag = false;
        return;
    }
    // Half the overlay per second, so an empty one is full after two seconds; a frame of 0.02 s
    // adds 0.01.
    overlay->setFillAmount(overlay->fillAmount() + Time::deltaTime() * 0.5f);
    // The exact comparison needs a fill amount that stops at 1 and does not run past it.
    if (overlay->fillAmount() == 1.0f) {
        flag = false;
        if (Button* b = button->getComponent<Button>()) b->interactable = true;
        overlay->gameObject().setActive(false);
        // Emptied for the next use, since startCooldown shows the overlay without resetting it.
        overlay->setFillAmount(0);
    }
}
void PlayerShootingControls::FillTimer() { fill(stompButton.get(), stomp); }
void PlayerShootingControls::FillTimer1() { fill(crouchButton.get(), crouch); }

// ---------------------------------------------------------------------------
// Animation events.
Vec3 PlayerShootingControls::anchor() const {
    // The effects are centred on the robot's fourth child, or on the robot itself if it has fewer
    // children. Child order in the scene therefore matters.
    Transform* a = transform().child(3);
    return a ? a->position() : transform().position();
}

void PlayerShootingControls::PlayNewStompAudio() {
    if (AudioSource* a = stompNewAudio.get()) a->play();
}

void PlayerShootingControls::StompDamage() {
    Vec3 a = anchor();
    if (GameObject* fx = stomp_effect.get()) {
        // Only x and z follow the anchor; the height is fixed in world units, whatever the robot's
        // own height.
        GameObject* copy = instantiate(*fx, {a.x, 29, a.z}, Quat::euler({90, 0, 0}));
        Log::debug(toString(copy->transform().position()));
        engine::destroy(copy, 1.5f);
    }
    invoke("StopStomp", 1);
    // The shake is optional: it needs a main camera that carries a ShakeObject.
    if (Camera* cam = Camera::main())
        if (auto* shake = cam->getComponent<ShakeObject>()) shake->ShakeCamera(2, 0.5f);
    // The damage sphere is centred on the robot's own position, not on the anchor used for the
    // effect.
    blast(transform(), kStompRows);
}

void PlayerShootingControls::CrouchingEffect() {
    Vec3 a = anchor();
    GameObject* copy = nullptr;
    if (GameObject* fx = crouchingEffect.get()) copy = instantiate(*fx, {a.x, 1.7f, a.z}, Quat{});
    if (AudioSource* s = crouchingClip.get()) s->play();
    blast(transform(), kCrouchRows);
    if (copy) engine::destroy(copy, 2.0f);
}

// Switched on apart from the effect, so the clip decides when the kick begins to hit; StopKick
// switches it off.
void PlayerShootingControls::KickCollider() { setActive(kickCollider, true); }

void PlayerShootingControls::KickEffect() {
    setActive(kickEffect, true);
    invoke("StopKick", 1.1f);
}

// Effect and collider go on together and stay on for 1.75 s, until StopWhack.
void PlayerShootingControls::WhackEffect() {
    setActive(whackEffect, true);
    setActive(whackCollider, true);
    invoke("StopWhack", 1.75f);
}

void PlayerShootingControls::SetLayerWeight() {
    if (Animator* a = anim.get()) a->setLayerWeight(1, 0);
}

// Leaves the sound alone: the stomp and the crouching slam have their own delayed UnMute.
void PlayerShootingControls::StopStomp() { SetLayerWeight(); }

// Undoes what KickAnim, KickCollider and KickEffect switched on, so anything added to the kick's
// start needs its counterpart here.
void PlayerShootingControls::StopKick() {
    Log::debug("Stop Kick");
    setActive(kickEffect, false);
    setActive(kickEffect2, false);
    setActive(kickCollider, false);
    SetLayerWeight();
    UnMute();
}

void PlayerShootingControls::StopWhack() {
    setActive(whackCollider, false);
    setActive(whackEffect, false);
    SetLayerWeight();
    UnMute();
}
