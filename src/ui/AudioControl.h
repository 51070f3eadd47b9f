// Holder of the game's sound switch for the whole run. The sound button
// flips `enbaleSound` and asks for all sound to stop; the switch silences
// nothing else yet.
#pragma once

#include <string>

#include "platform/Engine.h"

class AudioControl : public engine::Behaviour {
    VT_COMPONENT(AudioControl)
public:
    static inline AudioControl* Instance = nullptr;
    static inline bool enbaleSound = true;

    void awake() override;
    void onDestroy() override;
    void OpenSound(const std::string& name);
    void StopSound(const std::string& name);
    void StopAllSound();
};
