// Makes a rating pop-up from one of two templates for the controls bound to
// it; kept across scene loads, the last one created is `Instance`.
#pragma once

#include "platform/Engine.h"

class RateGameCallColtrol : public engine::Behaviour {
    VT_COMPONENT(RateGameCallColtrol)
public:
    static inline engine::Ref<RateGameCallColtrol> Instance;

    engine::Ref<engine::GameObject> hc;  // the pop-up for index 1
    engine::Ref<engine::GameObject> vc;  // for any other index

    engine::GameObject* CallRate(int index);

    void awake() override;
    void onDestroy() override;
};
