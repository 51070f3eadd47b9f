/*
 * Keeps the audio system's list of listeners in step with enabling and disabling; without an audio
 * system it does nothing.
 */
#include "platform/audio/AudioListener.h"

#include "platform/audio/AudioSystem.h"

namespace engine {

void AudioListener::onEnable() {
    if (auto* s = Engine::current().system<AudioSystem>()) s->addListener(this);
}

void AudioListener::onDisable() {
    if (auto* s = Engine::current().system<AudioSystem>()) s->removeListener(this);
}

}  // namespace engine

using engine::AudioListener;

VT_REGISTER(AudioListener, 0) {}
