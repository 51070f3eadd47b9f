// The tiger form: it walks and turns under the joystick kit's joystick
// through a character controller, fires a gun, a second gun (a locked skill
// that needs energy to start) and missiles from two muzzles while their
// buttons are held, strikes with its paws (frozen until just after the blow)
// and pounces forward for energy. Its strike buttons can be locked for 3 s.
// No change of form leads to it: its scene places it.
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/SoundClip.h"
#include "platform/physics/CharacterController.h"
#include "platform/widgets/Button.h"

class TigerController : public engine::Behaviour {
    VT_COMPONENT(TigerController)
public:
    static constexpr float kTurnRate = 40;        // degrees per second at full joystick
    static constexpr float kHardTurnSpeed = 3;    // forward while turning hard
    static constexpr float kForwardSpeed = 25;    // the next frame's speed after pushing forward
    static constexpr float kBackSpeed = 7;        // ... after standing or backing
    static constexpr float kPounceSpeed = 50;     // units per second of a pounce
    static constexpr float kPounceTime = 2;
    static constexpr float kStrikeRest = 0.5f;    // frozen this long after the paw's blow
    static constexpr float kLockTime = 3;
    static constexpr float kGroundSnap = 5;       // a drop of this much when not grounded

    engine::Ref<engine::CharacterController> controller;  // must be set in the scene
    engine::Ref<engine::Animator> anim;
    float speed = 100;
    float gravity = 10;
    engine::Ref<engine::GameObject> headCombatDamage;
    engine::Ref<engine::GameObject> player_Bullet;   // template
    engine::Ref<engine::GameObject> bulletEffect;    // template
    engine::Ref<engine::GameObject> player_Bullet1;  // template of the second gun
    engine::Ref<engine::GameObject> Missile;         // template
    std::vector<engine::Ref<engine::Transform>> bullets_spawnPoints;
    engine::Ref<engine::AudioSource> myAudio;
    engine::SoundClip jumpAud;
    std::vector<engine::SoundClip> footAudio;  // front right, front left, back right, back left
    engine::SoundClip neckClip;
    engine::Ref<engine::Button> left, right, jumpSprite;

    void update() override;
    void onDisable() override;

    // Buttons.
    void FireBullet(bool val);
    void FireBullet1(bool val);
    void FireMissile(bool val);
    void RightPunch();
    void LeftPunch();
    void Attack();
    void LockControls(int num);
    // Animation events.
    void RightPaw();
    void LeftPaw();
    void AttackForward();
    void FR();
    void FL();
    void BR();
    void BL();
    void Neck();
    // Delayed calls by name.
    void StopEffect();
    void StopMoving();

    bool punching() const { return isPunching; }
    bool jumping() const { return isJumping; }
    engine::Vec3 lastMove() const { return moveDirection; }

private:
    engine::Task Firing();
    engine::Task Firing1();
    engine::Task FireMissile1();
    engine::Task Unlock(int num);
    void stopFiring();
    void pair(const engine::Ref<engine::GameObject>& shot, const engine::Ref<engine::GameObject>& flash);
    void paw(const char* line);
    void step(int foot);
    bool energy(float need);

    engine::Vec3 moveDirection;
    bool isPunching = false;
    bool isJumping = false;
    std::vector<uint64_t> firing_;
};
