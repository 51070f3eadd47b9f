// The car form's own code: its two forward guns while the fire button is
// held, and its wreck when the player's health runs out. Driving is the
// vehicle kit's (the CarController beside it on the car object).
#pragma once

#include <vector>

#include "platform/Engine.h"

class PlayerCarController : public engine::Behaviour {
    VT_COMPONENT(PlayerCarController)
public:
    static constexpr float kVolleyInterval = 0.3f;

    engine::Ref<engine::GameObject> player_Bullet;  // template
    engine::Ref<engine::GameObject> bulletEffect;   // template: muzzle flash
    std::vector<engine::Ref<engine::Transform>> bullets_spawnPoints;
    bool isFire = false;
    engine::Ref<engine::GameObject> deadPlayer;  // template: the wreck

    void update() override;
    void onDisable() override { firingId_ = 0; }  // deactivation ends the sequence
    // Fire button: true on press, false on release.
    void FireBullet(bool val);

    bool firing() const { return firingId_ != 0; }

private:
    engine::Task Firing();
    void fireVolley();
    uint64_t firingId_ = 0;
};
