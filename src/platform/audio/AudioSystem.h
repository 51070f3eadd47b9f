// The audio part of the engine. Once per frame (at the end of the frame) it
// advances every playing AudioSource by the real time that passed, and feeds
// the sound device: the sources' clips and one-shots are mixed (volume, mute,
// pitch, distance to the listener, the bus and master volumes) into SDL2's audio queue a
// little ahead of time. Headless runs, and machines without a sound device,
// use a null device: the same state, the same voices, nothing heard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Engine.h"
#include "platform/audio/SoundClip.h"

namespace engine {

class AudioSource;
class AudioListener;

class AudioSystem : public System {
public:
    AudioSystem();
    ~AudioSystem() override;

    void onEndOfFrame() override;
    void onApplicationPause(bool paused) override;

    // A real device is open (false: the null device).
    bool hasDevice() const { return device_ != 0; }
    // Nothing is heard while the application is paused (the device stands still).
    bool silenced() const { return silenced_; }
    // Sounds being mixed (main clips and one-shots).
    size_t voiceCount() const { return voices_.size(); }
    size_t playingSources() const { return sources_.size(); }

    // Mixes the next `frames` samples (mono, sampleRate()) into `out`, or
    // only moves the voices on when `out` is null. The frame loop calls it;
    // tests call it to listen to the mix.
    void mix(float* out, int frames);

    // AudioSource side.
    void started(AudioSource& source, const SoundClip& clip, bool oneShot, float volumeScale);
    void addListener(AudioListener* l);
    void removeListener(AudioListener* l);

private:
    struct Voice {
        const std::vector<float>* samples = nullptr;
        double cursor = 0;  // in samples
        Ref<AudioSource> source;
        bool oneShot = false;
        uint32_t serial = 0;  // play serial (main clip) or stop serial (one-shot) at start
        float scale = 1;
    };
    bool listenerPosition(Vec3& out) const;
    void openDevice();

    uint32_t device_ = 0;
    bool ownsSubsystem_ = false;
    bool silenced_ = false;
    double lastReal_ = 0;
    double carry_ = 0;  // fraction of a sample left over between frames (null device)
    std::vector<Voice> voices_;
    std::vector<Ref<AudioSource>> sources_;
    std::vector<Ref<AudioListener>> listeners_;
    std::vector<float> buffer_;
};

}  // namespace engine
