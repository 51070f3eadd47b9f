// A trigger that frees props: an object tagged `PorpsTag` touching it gets a
// rigid body (it falls and tumbles) and is removed 5 s later.
#pragma once

#include <string>

#include "platform/Engine.h"

class PropsFallControl : public engine::Behaviour {
    VT_COMPONENT(PropsFallControl)
public:
    std::string PorpsTag = "Props";
    void onTriggerEnter(engine::Collider& other) override;
};
