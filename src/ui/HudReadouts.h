// The numbers beside the bars at the top left, so a player reads what the
// bars and the colours only hint at: health "n / max", the time left "m:ss",
// energy "n / 20" and the points collected against the level's target.
// Refreshed after the frame's updates; a text is written only when what it
// says changes.
#pragma once

#include <string>

#include "platform/Engine.h"
#include "platform/widgets/Text.h"

class HudReadouts : public engine::Behaviour {
    VT_COMPONENT(HudReadouts)
public:
    engine::Ref<engine::Text> healthText;
    engine::Ref<engine::Text> timeText;
    engine::Ref<engine::Text> energyText;
    engine::Ref<engine::Text> pointsText;

    void lateUpdate() override;

    // "m:ss" of a number of seconds, counted up to the next whole second
    // (1.2 s left shows 0:02, so 0:00 shows only once the time is up);
    // below 0 shows 0:00.
    static std::string clock(float seconds);
    // "n / max" of a value, `n` counted up to the next whole number when
    // `roundUp` (health: a robot with 0.4 left is not shown dead), else
    // down (energy: what is there to spend); below 0 shows 0.
    static std::string outOf(float value, float max, bool roundUp);
};
