// Keeps its object across scene loads and opens "GamePlay" 3 s after it starts.
#pragma once

#include "platform/Engine.h"

class DonotDestroy : public engine::Behaviour {
    VT_COMPONENT(DonotDestroy)
public:
    static inline engine::GameObject* env = nullptr;

    void start() override;
    void onDestroy() override;
    // Called by name only (delayed call "LoadScene").
    void LoadScene();
};
