/*
 * Turns the sounds that sources start into voices and mixes them into SDL's queue once per frame.
 * A source calls started(), which adds a voice; onEndOfFrame() then advances the sources' own
 * clocks and calls mix() for as many samples as are due. Without a device, mix() gets no buffer
 * and merely moves the cursors. Voices hold a serial from their source, and mix() drops those
 * whose serial no longer matches, so stopping a sound needs no call into this system.
 */
#include "platform/audio/AudioSystem.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/ClipLibrary.h"

namespace engine {

namespace {
// How far ahead of the speaker the mix is kept: enough to ride over a slow
// frame, short enough that a shot is heard with its flash.
constexpr double kLeadSeconds = 0.06;
constexpr double kMaxMixSeconds = 0.25;
}  // namespace

namespace {
// The clip table of the engine's assets, sounds.json; without one every
// clip is the stand-in tone.
void useClipTable(const Engine& engine) {
    const std::string file = engine.config().assetsDir + "/sounds.json";
    std::vector<ClipPreset> table;
    // Testing for the file first lets a missing table pass silently, while one that is there but
    // cannot be read is logged. In both cases an empty table is set.
    if (std::ifstream(file)) {
        nlohmann::json data;
        std::string err;
        if (engine.scenes().readJsonFile("sounds.json", data, &err)) {
            std::vector<std::string> errors;
            table = ClipLibrary::parseTable(data, file, errors);
            for (const std::string& e : errors) Log::error(e);
        } else {
            Log::error(err + " (every sound is a stand-in tone)");
        }
    }
    ClipLibrary::setTable(std::move(table));
}
}  // namespace

AudioSystem::AudioSystem() {
    useClipTable(Engine::current());
    // The clips are made in the background; nothing waits for them (see
    // ClipLibrary::prepareInBackground), so the first frame comes at once.
    ClipLibrary::prepareInBackground();
    // Taken after the table is read, so that loading time does not count as playback in the first
    // frame.
    lastReal_ = Time::realtimeSinceStartup();
    if (!Engine::current().config().headless) openDevice();
}

AudioSystem::~AudioSystem() {
    // The device is closed before its subsystem is given up, and the subsystem is left only if
    // openDevice() still holds it.
    if (device_) SDL_CloseAudioDevice(device_);
    if (ownsSubsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioSystem::openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::debug(std::string("no sound device (") + SDL_GetError() + "): the game is silent");
        return;
    }
    ownsSubsystem_ = true;
    SDL_AudioSpec want{};
    want.freq = ClipLibrary::sampleRate();
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = 1024;
    want.callback = nullptr;  // queued from the frame loop: no audio thread touches the game
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts to what the device wants
    if (!device_) {
        Log::debug(std::string("the sound device did not open (") + SDL_GetError() + "): the game is silent");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // Cleared so that the destructor does not quit the subsystem a second time. device_ stays
        // 0, which selects the null device path.
        ownsSubsystem_ = false;
        return;
    }
    // SDL opens a device paused; without this call the queue would never drain.
    SDL_PauseAudioDevice(device_, 0);
}

void AudioSystem::onApplicationPause(bool paused) {
    silenced_ = paused;
    if (device_) SDL_PauseAudioDevice(device_, paused ? 1 : 0);
}

void AudioSystem::started(AudioSource& source, const SoundClip& clip, bool oneShot, float volumeScale) {
    // A source is listed once however many voices it has, or it would be advanced several times a
    // frame.
    if (std::find(sources_.begin(), sources_.end(), Ref<AudioSource>(&source)) == sources_.end()) sources_.emplace_back(&source);
    Voice v;
    // The voice keeps a pointer, not a copy, so the library's sample vector must stay in place
    // while the voice lives.
    v.samples = &ClipLibrary::samples(clip.name);
    v.source = &source;
    v.oneShot = oneShot;
    // A one-shot follows the stop serial, so play() on the same source does not cut it off; a main
    // clip follows the play serial.
    v.serial = oneShot ? source.stopSerial() : source.playSerial();
    v.scale = volumeScale;
    voices_.push_back(v);
}

void AudioSystem::addListener(AudioListener* l) { listeners_.emplace_back(l); }

void AudioSystem::removeListener(AudioListener* l) {
    // References whose listener is already gone are swept out as well.
    listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                    [l](const Ref<AudioListener>& r) { return !r || r.get() == l; }),
                     listeners_.end());
}

// Prefers an active listener on the main camera, then the first active one in the order added,
// then the camera object itself. On false, mix() leaves spatial sources unattenuated.
bool AudioSystem::listenerPosition(Vec3& out) const {
    AudioListener* any = nullptr;
    for (const auto& r : listeners_) {
        AudioListener* l = r.get();
        if (!l || !l->isActiveAndEnabled()) continue;
        if (l->gameObject().compareTag("MainCamera")) {
            out = l->transform().position();
            return true;
        }
        if (!any) any = l;
    }
    if (any) {
        out = any->transform().position();
        return true;
    }
    if (GameObject* cam = Engine::current().findWithTag("MainCamera")) {
        out = cam->transform().position();
        return true;
    }
    return false;
}

void AudioSystem::mix(float* out, int frames) {
    if (frames <= 0) return;
    if (out) std::fill(out, out + frames, 0.0f);
    const float master = AudioListener::volume();
    bool haveListener = false, listenerKnown = false;
    Vec3 listener;
    // Surviving voices are packed to the front in their order; w is the next free slot and never
    // passes i.
    size_t w = 0;
    for (size_t i = 0; i < voices_.size(); ++i) {
        Voice v = voices_[i];
        AudioSource* src = v.source.get();
        // A voice ends with its source, a stop, a restart, or its last sample.
        if (!src || src->isDestroyed()) continue;
        if (v.oneShot ? src->stopSerial() != v.serial : (!src->mainPlaying() || src->playSerial() != v.serial)) continue;
        const std::vector<float>& s = *v.samples;
        const double n = static_cast<double>(s.size());
        const double step = std::max(0.0f, src->pitch);
        const bool loop = !v.oneShot && src->loop;
        bool done = false;
        if (!out) {
            v.cursor += step * frames;
            // The whole block is taken in one stride: a looping voice at 900 of 1000 samples,
            // moved by 300, lands on 200.
            if (v.cursor >= n) {
                if (loop && n > 0) v.cursor = std::fmod(v.cursor, n);
                else done = true;
            }
        } else {
            // A muted voice still runs through the loop below with zero gain, so it is at the
            // right place when unmuted.
            float gain = src->mute ? 0.0f
                                   : master * AudioListener::busVolume(src->bus) * std::max(0.0f, src->volume) * v.scale;
            if (gain > 0 && src->spatialBlend > 0) {
                // The listener is looked up at most once per mix, and only if an audible spatial
                // source needs it.
                if (!listenerKnown) {
                    haveListener = listenerPosition(listener);
                    listenerKnown = true;
                }
                if (haveListener) {
                    float d = Vec3::distance(src->transform().position(), listener);
                    float lo = std::max(0.01f, src->minDistance), hi = std::max(lo, src->maxDistance);
                    // Between the limits the gain falls as lo / d: with a minimum of 5, a distance
                    // of 10 gives 0.5. A spatial blend of 0.5 then softens that to 0.75.
                    float att = d <= lo ? 1.0f : d >= hi ? 0.0f : lo / d;
                    gain *= lerp(1.0f, att, clamp01(src->spatialBlend));
                }
            }
            for (int f = 0; f < frames; ++f) {
                if (v.cursor >= n) {
                    if (loop && n > 0) v.cursor -= n;
                    else { done = true; break; }
                }
                size_t k = static_cast<size_t>(v.cursor);
                float frac = static_cast<float>(v.cursor - static_cast<double>(k));
                // Pitch puts the cursor between samples, so neighbours are blended: 10.25 takes
                // three quarters of sample 10 and one quarter of 11. The last sample leads into
                // the first in a loop, otherwise into silence.
                float a = s[k], b = k + 1 < s.size() ? s[k + 1] : (loop ? s[0] : 0.0f);
                out[f] += (a + (b - a) * frac) * gain;
                v.cursor += step;
            }
            // Catches a voice that ends exactly with the block, which would otherwise be counted
            // until the next mix.
            if (!done && v.cursor >= n && !loop) done = true;
        }
        if (!done) voices_[w++] = v;
    }
    voices_.resize(w);
    if (out)
        for (int f = 0; f < frames; ++f) out[f] = std::clamp(out[f], -1.0f, 1.0f);
}

void AudioSystem::onEndOfFrame() {
    const double now = Time::realtimeSinceStartup();
    const double dt = std::max(0.0, now - lastReal_);
    lastReal_ = now;

    // The sources' own state: what isPlaying() and time() report.
    size_t w = 0;
    for (size_t i = 0; i < sources_.size(); ++i) {
        AudioSource* s = sources_[i].get();
        if (!s || s->isDestroyed()) continue;
        s->advance(static_cast<float>(dt));
        // A source that has finished leaves the list here; started() puts it back when it plays
        // again.
        if (s->isPlaying()) sources_[w++] = sources_[i];
    }
    sources_.resize(w);

    const int rate = ClipLibrary::sampleRate();
    if (!device_) {
        // The null device moves the voices on as a speaker would.
        double want = dt * rate + carry_;
        int frames = static_cast<int>(want);
        // Carrying the fraction keeps the null device from falling behind: 735.4 samples due gives
        // 735 now and 0.4 towards the next frame.
        carry_ = want - frames;
        if (!voices_.empty()) mix(nullptr, frames);
        return;
    }
    const int queued = static_cast<int>(SDL_GetQueuedAudioSize(device_) / sizeof(float));
    const int target = static_cast<int>(kLeadSeconds * rate);
    // Only the shortfall is mixed: at 48000 samples a second the target is 2880, so 2000 queued
    // leaves 880 to add. With no voices this queues silence.
    int frames = std::min(target - queued, static_cast<int>(kMaxMixSeconds * rate));
    if (frames <= 0) return;
    buffer_.resize(static_cast<size_t>(frames));
    mix(buffer_.data(), frames);
    SDL_QueueAudio(device_, buffer_.data(), static_cast<Uint32>(frames * sizeof(float)));
}

}  // namespace engine

using engine::AudioSystem;
VT_SYSTEM(AudioSystem, 60);
