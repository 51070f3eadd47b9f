// A sound source on an object: one clip it plays (optionally looping) plus
// one-shots laid over it. Muting silences the one-shots too.
#pragma once

#include "platform/Engine.h"
#include "platform/audio/SoundClip.h"

namespace engine {

class AudioSource : public Behaviour {
    VT_COMPONENT(AudioSource)
public:
    SoundClip clip;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool mute = false;
    bool playOnAwake = false;
    float spatialBlend = 0.0f;  // 0: heard everywhere alike, 1: attenuated by distance

    void play();
    void playOneShot(const SoundClip& c, float volumeScale = 1.0f);
    void stop();
    // The main clip or a one-shot is sounding (muted sounds still play, silently).
    bool isPlaying() const;
    float time() const { return time_; }  // seconds into the main clip

    void awake() override;
    void onDisable() override;

    // Audio system side: advances playback by dt seconds of real time.
    void advance(float dt);
    struct Voice {
        SoundClip clip;
        float time = 0;
        float volume = 1;
    };
    const std::vector<Voice>& oneShots() const { return oneShots_; }
    bool mainPlaying() const { return playing_; }

private:
    bool playing_ = false;
    float time_ = 0;
    std::vector<Voice> oneShots_;
};

}  // namespace engine
