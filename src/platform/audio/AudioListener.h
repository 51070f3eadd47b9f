// Where the game is heard from: put one on the main camera (the active object
// tagged "MainCamera"). Spatial sources are attenuated by their distance to
// it. Without a listener the main camera's position serves; without either,
// every source is heard at full volume. The master volume lives here too,
// with the volume of each bus (the music apart from the effects).
#pragma once

#include "platform/Engine.h"

namespace engine {

// The mixer's buses: every source plays on one, and each bus has a volume
// of its own under the master volume.
enum class AudioBus { Effects, Music };

class AudioListener : public Behaviour {
    VT_COMPONENT(AudioListener)
public:
    // Master volume 0..1 of everything heard (a setting of the player's).
    static float volume() { return volume_; }
    static void setVolume(float v) { volume_ = clamp01(v); }
    // Volume 0..1 of one bus (the player's music and effects settings).
    static float busVolume(AudioBus bus) { return bus == AudioBus::Music ? music_ : effects_; }
    static void setBusVolume(AudioBus bus, float v) { (bus == AudioBus::Music ? music_ : effects_) = clamp01(v); }

    void onEnable() override;
    void onDisable() override;

private:
    static inline float volume_ = 1.0f;
    static inline float music_ = 1.0f;
    static inline float effects_ = 1.0f;
};

}  // namespace engine
