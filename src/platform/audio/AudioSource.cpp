/*
 * Keeps one source's playback clock: seconds into the main clip, plus a list of one-shots with
 * their own times. Starting a sound records it here and hands it to AudioSystem::started(), which
 * makes the voice that is mixed. The two sides then run apart: advance() moves this state, while
 * voices compare the serials kept here to learn that they were restarted or stopped.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/Log.h"
#include "platform/Trace.h"
#include "platform/audio/AudioSystem.h"

namespace engine {

void AudioSource::onEnable() {
    if (playOnAwake) play();
}

void AudioSource::onDisable() {
    playing_ = false;
    time_ = 0;
    oneShots_.clear();
    // Ends the one-shot voices at the next mix; the main voice ends because playing_ is false.
    ++stopSerial_;
}

bool AudioSource::canPlay(const std::string& what) {
    if (isActiveAndEnabled()) return true;
    // The flag is not cleared here, so a source warns once however often it is refused.
    if (!warnedInactive_) {
        warnedInactive_ = true;
        Log::warning("audio source on '" + gameObject().name() + "' is disabled or inactive: '" + what + "' not played");
    }
    return false;
}

void AudioSource::emitTrace(const SoundClip& c) {
    if (Trace::enabled()) Trace::emit("sound", {{"clip", c.name}, {"object", gameObject().name()}, {"muted", mute}});
}

void AudioSource::play() {
    if (clip.empty() || !canPlay(clip.name)) return;
    playing_ = true;
    time_ = 0;
    // Must come before started(), which copies the serial into the new voice. A restart from
    // serial 1 to 2 thus drops the old voice and keeps the new one.
    ++playSerial_;
    if (auto* sys = Engine::current().system<AudioSystem>()) sys->started(*this, clip, /*oneShot=*/false, 1.0f);
    emitTrace(clip);
}

void AudioSource::playOneShot(const SoundClip& c, float volumeScale) {
    if (c.empty() || !canPlay(c.name)) return;
    oneShots_.push_back({c, 0, volumeScale});
    if (auto* sys = Engine::current().system<AudioSystem>()) sys->started(*this, c, /*oneShot=*/true, volumeScale);
    emitTrace(c);
}

void AudioSource::stop() {
    playing_ = false;
    time_ = 0;
    oneShots_.clear();
    ++stopSerial_;
}

bool AudioSource::isPlaying() const { return playing_ || !oneShots_.empty(); }

void AudioSource::advance(float dt) {
    // The source's pitch drives one-shots too. A negative pitch counts as 0: time stands still and
    // the clip stays playing.
    dt *= pitch > 0 ? pitch : 0;
    if (playing_) {
        time_ += dt;
        float len = clip.length();
        if (time_ >= len) {
            // The remainder keeps the overshoot: a 1 s loop at 0.9 s advanced by 0.3 s goes on
            // from 0.2 s. A clip of zero length ends even when looping.
            if (loop && len > 0) time_ = std::fmod(time_, len);
            else { playing_ = false; time_ = 0; }
        }
    }
    for (auto& v : oneShots_) v.time += dt;
    oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(), [](const Voice& v) { return v.time >= v.clip.length(); }),
                    oneShots_.end());
}

}  // namespace engine

using engine::AudioSource;

VT_REGISTER(AudioSource, 0) {
    c.field("clip", &AudioSource::clip);
    c.field("volume", &AudioSource::volume);
    c.field("pitch", &AudioSource::pitch);
    c.field("loop", &AudioSource::loop);
    c.field("mute", &AudioSource::mute);
    c.field("playOnAwake", &AudioSource::playOnAwake);
    c.field("spatialBlend", &AudioSource::spatialBlend);
    c.field("minDistance", &AudioSource::minDistance);
    c.field("maxDistance", &AudioSource::maxDistance);
    c.field("bus", &AudioSource::bus);
}
