// The level timer: counts the level's time down in game time on the time
// bar and ends the level as lost once it has run out.
#pragma once

#include "platform/Engine.h"
#include "platform/widgets/Slider.h"

class Timer : public engine::Behaviour {
    VT_COMPONENT(Timer)
public:
    float timeLeft = 1000;
    bool stop = true;
    engine::Ref<engine::Slider> timeSlider;
    float minutes = 0;

    void StartTimer(float from);
    void update() override;
};
