// Debris the traffic leaves (a wreck left where a car was destroyed): it
// stays at least `lifetime` seconds and is removed once the player cannot
// see it, so the streets clear without anything vanishing in view.
#pragma once

#include "platform/Engine.h"

namespace engine {

class TrafficWreck : public Behaviour {
    VT_COMPONENT(TrafficWreck)
public:
    float lifetime = 20.0f;

    void onEnable() override;
    void onDisable() override;
    double since_ = 0;
};

}  // namespace engine
