// A blast effect that removes itself 1.5 s after its first frame.
#pragma once

#include "platform/Engine.h"

class DestroyBlastEnemies : public engine::Behaviour {
    VT_COMPONENT(DestroyBlastEnemies)
public:
    void start() override;
    // Removes the blast at once (for animation events or controls).
    void Destroy();
};
