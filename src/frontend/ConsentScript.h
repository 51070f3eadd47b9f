// The first-time consent dialog: links to the privacy policy and the terms,
// then on to the scene at `nextSceneIndex`. Agreeing is remembered
// ("IsFirstTime" = 1) and the dialog never shows again; declining is not.
#pragma once

#include <string>

#include "platform/Engine.h"

class ConsentScript : public engine::Behaviour {
    VT_COMPONENT(ConsentScript)
public:
    int nextSceneIndex = 1;
    std::string PrivacyPolicyLink;
    std::string TermConditionsLink;
    engine::Ref<engine::GameObject> dialog;  // the first child, taken at start

    void Yes();
    void No();
    void openPrivacyPolicy();
    void openTermPolicy();

    void start() override;
};
