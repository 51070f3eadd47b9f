// An icon that idles, then shakes ("idle" for 0.8 to 2 s, then "rung"),
// over and over: the "rung" animation calls rung() at its end.
#pragma once

#include "platform/Engine.h"

namespace engine {
class Animator;
}

class itemMoreGame : public engine::Behaviour {
    VT_COMPONENT(itemMoreGame)
public:
    engine::Ref<engine::Animator> _ani;

    void start() override;
    // Called by name: the animation event at the end of "rung", and the delayed call.
    void rung();
    void callrung();
};
