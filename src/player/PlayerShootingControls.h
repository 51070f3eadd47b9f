// The robot's controller: twin-gun fire while the fire button is held, the
// swap for its wreck when the player's health runs out, footstep sounds, and
// the four melee skills (stomp, kick "Hurricane", whack, crouching slam) with
// their energy costs, button locks, cooldown overlays and blasts.
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SoundClip.h"
#include "platform/widgets/Image.h"

class PlayerShootingControls : public engine::Behaviour {
    VT_COMPONENT(PlayerShootingControls)
public:
    static constexpr float kVolleyInterval = 0.3f;
    static constexpr float kLockTime = 3.5f;
    static constexpr float kBlastRadius = 20;
    static constexpr float kBlastDamage = 1000;
    static constexpr float kCrouchTankPush = 15;  // along the robot's facing
    static constexpr float kStompBystanderDamage = 100;  // the stomp on traffic vehicles and civilians

    // ---- gunfire, death, footsteps ----
    engine::Ref<engine::GameObject> deadPlayer;  // template: the wreck
    engine::Ref<engine::Animator> anim;
    engine::Ref<engine::GameObject> player_Bullet;  // template
    engine::Ref<engine::GameObject> bulletEffect;   // template: muzzle flash
    std::vector<engine::Ref<engine::Transform>> bullets_spawnPoints;
    engine::Ref<engine::AudioSource> myAudio;
    std::vector<engine::SoundClip> footAudio;  // 0 right foot, 1 left foot

    // ---- skills ----
    engine::Ref<engine::GameObject> stomp_effect;  // template
    engine::Ref<engine::GameObject> stompButton;
    engine::Ref<engine::GameObject> crouchButton;
    engine::Ref<engine::GameObject> whackEffect;
    engine::Ref<engine::GameObject> whackCollider;
    engine::Ref<engine::GameObject> kickEffect;
    engine::Ref<engine::GameObject> kickEffect2;
    engine::Ref<engine::GameObject> kickCollider;
    engine::Ref<engine::GameObject> crouchingEffect;  // template
    engine::Ref<engine::Image> whackIMG, kickIMG, stompIMG, crouchinhIMG;
    engine::Ref<engine::Image> transformationIMG;
    engine::Ref<engine::Image> carIMG;
    engine::Ref<engine::AudioSource> stompNewAudio;
    engine::Ref<engine::AudioSource> crouchingClip;
    bool stomp = false;   // the stomp button's overlay is filling
    bool crouch = false;  // the crouch button's overlay is filling

    void update() override;

    // Fire button: true on press, false on release.
    void FireBullet(bool val);
    void FireBulletStop(bool val);
    void MuteAudio();
    void UnMute();
    void RightFoot();
    void LeftFoot();

    // Skill buttons.
    void StompAnim();
    void KickAnim();
    void WhackAnim();
    void Crouching();
    // Animation events of the skills.
    void PlayNewStompAudio();
    void StompDamage();
    void KickCollider();
    void KickEffect();
    void WhackEffect();
    void CrouchingEffect();
    void SetLayerWeight();
    // Skill endings (delayed calls by name).
    void StopStomp();
    void StopKick();
    void StopWhack();
    // Cooldown overlays, advanced by update() while their flag is set.
    void FillTimer();
    void FillTimer1();

    bool firing() const { return firingId_ != 0; }

private:
    engine::Task Firing();
    engine::Task EnableRayCastTarget(engine::Ref<engine::Image> img);
    void fireVolley();
    void stopFiring();
    // Steps 1-3 of every skill: unlock, energy, cost. False when the skill does not run.
    bool beginSkill(int unlockId, float need, float cost);
    void animateSkill(const char* trigger);
    // The cooldown overlay (child 1 of the button): shown, filling while
    // `flag` holds, with the button non-interactable until it is full.
    void startCooldown(engine::GameObject* button, bool& flag);
    void fill(engine::GameObject* button, bool& flag);
    engine::Vec3 anchor() const;

    bool isFire = false;
    uint64_t firingId_ = 0;
};
