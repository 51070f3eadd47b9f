// The settings screen, opened from the main menu and from the pause dialog
// (assets/templates/settings_screen.json, one copy in each scene). It lies
// over whatever opened it, which stays as it was: going back closes it and
// shows that screen again. Every change is applied and saved at once
// (PlayerSettings): the master, music and effects volumes in steps of 10 %,
// the frame-rate cap (30, 60, unlimited), the graphics quality with its
// shadows and resolution, the colour-blind palette, the joystick's dead
// zone and floating; a second
// page holds the keys, each chosen by pressing it, and a reset.
#pragma once

#include <string>
#include <vector>

#include "platform/Engine.h"

namespace engine {
class Text;
}

class SettingsScreen : public engine::Behaviour {
    VT_COMPONENT(SettingsScreen)
public:
    engine::Ref<engine::GameObject> page;      // the main page
    engine::Ref<engine::GameObject> keysPage;  // the keys
    engine::Ref<engine::Text> masterText, musicText, effectsText, deadZoneText;
    engine::Ref<engine::Text> floatingText, frameRateText, qualityText, shadowsText, resolutionText, paletteText;
    std::vector<engine::Ref<engine::Text>> keyTexts;  // one per control of kKeyControls, in order
    engine::Ref<engine::Text> keyHint;

    // The controls whose keys the player may choose: the key the scenes bind
    // each to, and its name on the keys page.
    struct KeyControl {
        const char* key;
        const char* name;
    };
    static const std::vector<KeyControl>& keyControls();

    void Open();
    void Close();
    void OpenKeys();
    void CloseKeys();
    // Steps: -1 down, +1 up.
    void MasterVolume(int step);
    void MusicVolume(int step);
    void EffectsVolume(int step);
    void DeadZone(int step);
    // Choices, each press the next one.
    void Floating();
    void FrameRate();
    void Quality();
    void Shadows();
    void Resolution();
    void Palette();
    // Waits for the next key for control `index` of keyControls().
    void ChooseKey(int index);
    void ResetKeys();

    bool isOpen() const;
    void onDisable() override;

private:
    void changed();
    void refresh();
    void takeKey(int index, const std::string& key);
};
