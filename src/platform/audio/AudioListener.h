// Where the game is heard from: put one on the main camera (the active object
// tagged "MainCamera"). Spatial sources are attenuated by their distance to
// it. Without a listener the main camera's position serves; without either,
// every source is heard at full volume. The master volume lives here too.
#pragma once

#include "platform/Engine.h"

namespace engine {

class AudioListener : public Behaviour {
    VT_COMPONENT(AudioListener)
public:
    // Master volume 0..1 of everything heard (a setting of the player's).
    static float volume() { return volume_; }
    static void setVolume(float v) { volume_ = clamp01(v); }

    void onEnable() override;
    void onDisable() override;

private:
    static inline float volume_ = 1.0f;
};

}  // namespace engine
