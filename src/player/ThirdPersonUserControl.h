// The robot's input: turns the on-screen joystick into a camera-relative
// movement vector for the character motor every physics step, and publishes
// the robot's position (read by the objective markers).
#pragma once

#include "platform/Engine.h"

namespace engine {
class ThirdPersonCharacter;
}

class ThirdPersonUserControl : public engine::Behaviour {
    VT_COMPONENT(ThirdPersonUserControl)
public:
    // The published input component: the first one created wins while it lives.
    static inline engine::Ref<ThirdPersonUserControl> instance;

    engine::Vec3 position;
    engine::Ref<engine::ThirdPersonCharacter> m_Character;
    engine::Ref<engine::Transform> m_Cam;
    engine::Vec3 m_CamForward;
    engine::Vec3 m_Move;
    engine::Ref<engine::Transform> m_Transform;
    bool m_Jump = false;

    void awake() override;
    void start() override;
    void update() override;
    void fixedUpdate() override;
    void onDestroy() override;
};
