#include "ui/AudioControl.h"

VT_REGISTER(AudioControl, -20) {
    c.method("OpenSound", &AudioControl::OpenSound);
    c.method("StopSound", &AudioControl::StopSound);
    c.method("StopAllSound", &AudioControl::StopAllSound);
}

void AudioControl::awake() {
    Instance = this;
    engine::Engine::current().dontDestroyOnLoad(&gameObject());
}

void AudioControl::onDestroy() {
    if (Instance == this) Instance = nullptr;
}

// The three sound operations carry no behaviour: the switch changes the
// sound button's icon only.
void AudioControl::OpenSound(const std::string&) {}
void AudioControl::StopSound(const std::string&) {}
void AudioControl::StopAllSound() {}
