/*
 * Copies the robot's position every frame and, in each physics step, turns the joystick axes into
 * a world-space move for m_Character, relative to the camera found in start().
 */
#include "player/ThirdPersonUserControl.h"

#include "platform/input/VirtualInput.h"
#include "platform/physics/ThirdPersonCharacter.h"
#include "platform/render/Camera.h"

using namespace engine;

VT_REGISTER(ThirdPersonUserControl, 0) {
    c.field("m_Character", &ThirdPersonUserControl::m_Character);
}

void ThirdPersonUserControl::awake() {
    if (!instance) instance = this;
    m_Transform = &transform();
}

void ThirdPersonUserControl::start() {
    if (Camera* cam = Camera::main()) m_Cam = &cam->transform();
}

void ThirdPersonUserControl::update() { position = transform().position(); }

void ThirdPersonUserControl::fixedUpdate() {
    float h = Input::axis("Horizontal");
    float v = Input::axis("Vertical");
    if (Transform* cam = m_Cam.get()) {
        Vec3 f = cam->forward();
        // Height is dropped before normalizing, so a tilted camera does not slow the walk: (0,
        // -0.6, 0.8) becomes (0, 0, 1).
        m_CamForward = Vec3{f.x, 0, f.z}.normalized();
        m_Move = m_CamForward * v + cam->right() * h;
    } else {
        m_Move = Vec3{0, 0, 1} * v + Vec3{1, 0, 0} * h;
    }
    if (ThirdPersonCharacter* motor = m_Character.get()) motor->Move(m_Move, false, m_Jump);
    m_Jump = false;
}

void ThirdPersonUserControl::onDestroy() {
    // A duplicate being destroyed leaves the published instance in place.
    if (instance.get() == this) instance = nullptr;
}
