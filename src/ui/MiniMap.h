// The minimap's point of view: follows the player over the ground at the
// height it was created at (its rotation is left alone). MiniMapView draws
// the map around it.
#pragma once

#include "platform/Engine.h"

class ThirdPersonUserControl;

class MiniMap : public engine::Behaviour {
    VT_COMPONENT(MiniMap)
public:
    engine::Ref<ThirdPersonUserControl> player;
    engine::Ref<engine::Transform> m_Transform;
    float orgY = 0;

    void awake() override;
    void update() override;
};
