// A player missile: launched like a bullet; at its first collision or trigger
// contact it hurts what it struck (enemy robots always take 1000), spawns its
// impact effect for 1 s and is removed.
#pragma once

#include "platform/Engine.h"

class MissileMover : public engine::Behaviour {
    VT_COMPONENT(MissileMover)
public:
    int Lifetime = 0;
    float Speed = 80;
    float damage = 10;
    engine::Ref<engine::GameObject> collisionEffect;  // template, optional

    void start() override;
    void onCollisionEnter(const engine::Collision& collision) override;
    void onTriggerEnter(engine::Collider& other) override;

    static constexpr float kRobotDamage = 1000;

private:
    void end();
    bool spent_ = false;
};
