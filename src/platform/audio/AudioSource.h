// A sound source on an object: one clip it plays (optionally looping) plus
// one-shots laid over it. Muting silences the one-shots too.
//
// Playback state advances in real time (the audio system, once per frame),
// so sounds go on while the game is paused by the time scale. With a sound
// device the sources are mixed and heard; without one (headless runs, CI)
// the state is exactly the same, only silent: a clip stops playing after its
// length, a looping clip goes on until stopped.
#pragma once

#include "platform/Engine.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/SoundClip.h"
#include "platform/widgets/NamedEnum.h"

namespace engine {

class AudioSource : public Behaviour {
    VT_COMPONENT(AudioSource)
public:
    SoundClip clip;
    float volume = 1.0f;
    float pitch = 1.0f;   // playback rate; 2 plays an octave up in half the time
    bool loop = false;
    bool mute = false;
    bool playOnAwake = false;  // plays `clip` each time the source is enabled
    float spatialBlend = 0.0f;  // 0: heard everywhere alike, 1: attenuated by distance
    float minDistance = 5.0f;   // full volume up to here (spatial sources)
    float maxDistance = 200.0f; // silent beyond here
    AudioBus bus = AudioBus::Effects;  // "Music" for the music, mixed at the music's volume

    // Plays `clip` from its start (restarting it if it plays). A source
    // that is disabled, or on an inactive object, plays nothing (one warning).
    void play();
    // Lays `c` over whatever plays, at volume x volumeScale.
    void playOneShot(const SoundClip& c, float volumeScale = 1.0f);
    // Stops the clip and every one-shot.
    void stop();
    // The main clip or a one-shot is sounding (muted sounds still play, silently).
    bool isPlaying() const;
    float time() const { return time_; }  // seconds into the main clip

    void onEnable() override;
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
    // Bumped by every play() and stop(): the mixer's voices follow them.
    uint32_t playSerial() const { return playSerial_; }
    uint32_t stopSerial() const { return stopSerial_; }

private:
    bool canPlay(const std::string& what);
    void emitTrace(const SoundClip& c);
    bool playing_ = false;
    bool warnedInactive_ = false;
    float time_ = 0;
    uint32_t playSerial_ = 0;
    uint32_t stopSerial_ = 0;
    std::vector<Voice> oneShots_;
};

}  // namespace engine

VT_NAMED_ENUM(engine::AudioBus, "Effects", "Music")
