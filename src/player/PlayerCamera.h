// The main camera's water check: shows the underwater overlay while the
// camera is inside a volume tagged "water" or "pool", and sets the pointer
// cursor's visibility on its first frame.
#pragma once

#include "platform/Engine.h"

class PlayerCamera : public engine::Behaviour {
    VT_COMPONENT(PlayerCamera)
public:
    bool visibleMouseCursor = true;
    engine::Ref<engine::GameObject> waterImage;

    void start() override;
    void onTriggerEnter(engine::Collider& other) override;
    void onTriggerExit(engine::Collider& other) override;
};
