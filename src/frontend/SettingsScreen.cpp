/*
 * Shows the player's settings and changes them in place. A button's method edits
 * PlayerSettings::current() directly, then calls changed(), which commits the settings and
 * rewrites the texts from them, so the screen keeps no copy of its own. Choosing a key takes two
 * steps: ChooseKey() leaves a handler with KeyboardControls, and takeKey() runs later with the key
 * that was pressed. Leaving the pages or disabling the screen withdraws that handler.
 */
#include "frontend/SettingsScreen.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "platform/PlayerSettings.h"
#include "platform/widgets/Text.h"
#include "platform/window/KeyboardControls.h"

using engine::KeyboardControls;
using engine::PlayerSettings;

VT_REGISTER(SettingsScreen, 0) {
    c.field("page", &SettingsScreen::page);
    c.field("keysPage", &SettingsScreen::keysPage);
    c.field("masterText", &SettingsScreen::masterText);
    c.field("musicText", &SettingsScreen::musicText);
    c.field("effectsText", &SettingsScreen::effectsText);
    c.field("deadZoneText", &SettingsScreen::deadZoneText);
    c.field("floatingText", &SettingsScreen::floatingText);
    c.field("frameRateText", &SettingsScreen::frameRateText);
    c.field("qualityText", &SettingsScreen::qualityText);
    c.field("shadowsText", &SettingsScreen::shadowsText);
    c.field("resolutionText", &SettingsScreen::resolutionText);
    c.field("paletteText", &SettingsScreen::paletteText);
    c.field("keyTexts", &SettingsScreen::keyTexts);
    c.field("keyHint", &SettingsScreen::keyHint);
    c.method("Open", &SettingsScreen::Open);
    c.method("Close", &SettingsScreen::Close);
    c.method("OpenKeys", &SettingsScreen::OpenKeys);
    c.method("CloseKeys", &SettingsScreen::CloseKeys);
    c.method("MasterVolume", &SettingsScreen::MasterVolume);
    c.method("MusicVolume", &SettingsScreen::MusicVolume);
    c.method("EffectsVolume", &SettingsScreen::EffectsVolume);
    c.method("DeadZone", &SettingsScreen::DeadZone);
    c.method("Floating", &SettingsScreen::Floating);
    c.method("FrameRate", &SettingsScreen::FrameRate);
    c.method("Quality", &SettingsScreen::Quality);
    c.method("Shadows", &SettingsScreen::Shadows);
    c.method("Resolution", &SettingsScreen::Resolution);
    c.method("Palette", &SettingsScreen::Palette);
    c.method("ChooseKey", &SettingsScreen::ChooseKey);
    c.method("ResetKeys", &SettingsScreen::ResetKeys);
}

namespace {

constexpr float kVolumeStep = 0.1f;
constexpr float kDeadZoneStep = 0.05f;
constexpr float kDeadZoneMost = 0.5f;

// A value moved by `step` steps and kept on the steps' grid (no 0.30000001 in the file).
float stepped(float value, int step, float by, float most) {
    const float n = std::round(value / by) + static_cast<float>(step > 0 ? 1 : step < 0 ? -1 : 0);
    return std::clamp(n * by, 0.0f, most);
}

// Rounds instead of cutting off, so a float just below a whole percent does not show one too low.
std::string percent(float v) { return std::to_string(static_cast<int>(std::lround(v * 100))) + " %"; }

void setText(const engine::Ref<engine::Text>& t, const std::string& s) {
    if (engine::Text* text = t.get()) text->text = s;
}

// Compares without regard to case, so "p" and "P" are one key. The casts are needed because
// std::toupper is undefined for a negative char.
bool sameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

// The position in this table is the `index` of ChooseKey() and takeKey() and the slot in keyTexts,
// so 7 is Pause in all three. Reordering it means reordering the texts and the buttons' arguments
// too. The `key` string also identifies the control in the saved choices, so changing one detaches
// a choice saved under the old string.
const std::vector<SettingsScreen::KeyControl>& SettingsScreen::keyControls() {
    // The keyboard table of the game: the keys its scenes bind.
    static const std::vector<KeyControl> controls = {
        {"Space", "Fire"},     {"1", "Skill 1: stomp"}, {"2", "Skill 2: kick"}, {"3", "Skill 3: whack"},
        {"4", "Skill 4: slam"}, {"T", "Crocodile"},      {"C", "Car"},           {"P", "Pause"},
        {"E", "Energy"},       {"R", "Restart"},         {"M", "Menu"},          {"N", "Next level"},
    };
    return controls;
}

bool SettingsScreen::isOpen() const {
    const engine::GameObject* p = page.get();
    const engine::GameObject* k = keysPage.get();
    return (p && p->activeSelf()) || (k && k->activeSelf());
}

// The texts are refreshed before the page appears, so it opens with the current values.
// CloseKeys() comes through here as well.
void SettingsScreen::Open() {
    refresh();
    if (engine::GameObject* k = keysPage.get()) k->setActive(false);
    if (engine::GameObject* p = page.get()) p->setActive(true);
}

// A null handler ends the wait for a key; otherwise a key pressed after leaving could still be
// taken as the choice.
void SettingsScreen::Close() {
    KeyboardControls::captureNextKey(nullptr);
    if (engine::GameObject* k = keysPage.get()) k->setActive(false);
    if (engine::GameObject* p = page.get()) p->setActive(false);
}

// refresh() does not touch the hint, so it is set here and replaces whatever the last visit left
// in it.
void SettingsScreen::OpenKeys() {
    setText(keyHint, "Press a control's button, then the key you want for it");
    refresh();
    if (engine::GameObject* p = page.get()) p->setActive(false);
    if (engine::GameObject* k = keysPage.get()) k->setActive(true);
}

void SettingsScreen::CloseKeys() {
    KeyboardControls::captureNextKey(nullptr);
    if (engine::GameObject* k = keysPage.get()) k->setActive(false);
    Open();
}

// Covers the ways out that do not pass through Close(), such as the object being switched off with
// its scene.
void SettingsScreen::onDisable() { KeyboardControls::captureNextKey(nullptr); }

// `v` refers to the live setting, so the assignment is the change itself and changed() has only to
// save and show it. The other steppers work alike.
void SettingsScreen::MasterVolume(int step) {
    float& v = PlayerSettings::current().masterVolume;
    v = stepped(v, step, kVolumeStep, 1);
    changed();
}

void SettingsScreen::MusicVolume(int step) {
    float& v = PlayerSettings::current().musicVolume;
    v = stepped(v, step, kVolumeStep, 1);
    changed();
}

void SettingsScreen::EffectsVolume(int step) {
    float& v = PlayerSettings::current().effectsVolume;
    v = stepped(v, step, kVolumeStep, 1);
    changed();
}

void SettingsScreen::DeadZone(int step) {
    float& v = PlayerSettings::current().joystickDeadZone;
    v = stepped(v, step, kDeadZoneStep, kDeadZoneMost);
    changed();
}

void SettingsScreen::Floating() {
    PlayerSettings::current().joystickFloating = !PlayerSettings::current().joystickFloating;
    changed();
}

void SettingsScreen::FrameRate() {
    // 30 -> 60 -> unlimited -> 30.
    int& cap = PlayerSettings::current().frameRateCap;
    // 0 stands for no cap. A value outside the cycle, such as 144, falls through to 30.
    cap = cap == 30 ? 60 : cap == 60 ? 0 : 30;
    changed();
}

void SettingsScreen::Quality() {
    PlayerSettings& s = PlayerSettings::current();
    // Toggles on highQuality() alone, so a press while "Custom" is shown selects high, not low.
    s.setQuality(!s.highQuality());
    changed();
}

void SettingsScreen::Shadows() {
    PlayerSettings::current().shadows = !PlayerSettings::current().shadows;
    changed();
}

void SettingsScreen::Resolution() {
    // 100 % -> 75 % -> 50 % -> 100 %.
    float& r = PlayerSettings::current().resolutionScale;
    // The limits lie between the choices, so no exact float comparison is needed: 0.75 is not
    // above 0.8 but is above 0.6, and becomes 0.5. An in-between value such as 0.9 becomes 0.75.
    r = r > 0.8f ? 0.75f : r > 0.6f ? 0.5f : 1.0f;
    changed();
}

void SettingsScreen::Palette() {
    PlayerSettings::current().colourBlindPalette = !PlayerSettings::current().colourBlindPalette;
    changed();
}

// An index outside the table is ignored, which lets takeKey() use it unchecked. The "..." marks
// the control that is waiting until takeKey() has the texts rewritten.
void SettingsScreen::ChooseKey(int index) {
    const auto& controls = keyControls();
    if (index < 0 || index >= static_cast<int>(controls.size())) return;
    setText(keyHint, std::string("Press the key for ") + controls[static_cast<size_t>(index)].name +
                         " (Escape keeps " + KeyboardControls::keyFor(controls[static_cast<size_t>(index)].key) + ")");
    if (index < static_cast<int>(keyTexts.size())) setText(keyTexts[static_cast<size_t>(index)], "...");
    // The key arrives after this method has returned, so the handler holds a Ref and checks it
    // instead of relying on `this` still being there.
    engine::Ref<SettingsScreen> self(this);
    KeyboardControls::captureNextKey([self, index](const std::string& key) {
        if (SettingsScreen* s = self.get()) s->takeKey(index, key);
    });
}

// An empty key, a reserved one or the key the control already has changes nothing; those cases end
// in refresh(), which puts the key's name back in place of the "...".
void SettingsScreen::takeKey(int index, const std::string& key) {
    const KeyControl& control = keyControls()[static_cast<size_t>(index)];
    const std::string own = control.key;
    // Read before the map is touched, since a control that loses its key to this one receives the
    // old key.
    const std::string was = KeyboardControls::keyFor(own);
    if (key.empty()) {
        setText(keyHint, std::string(control.name) + " keeps " + was);
    } else if (KeyboardControls::reservedKey(key)) {
        setText(keyHint, key + " moves or goes back; " + control.name + " keeps " + was);
    } else if (!sameKey(key, was)) {
        std::map<std::string, std::string>& keys = PlayerSettings::current().keys;
        // The map holds only departures from the scenes' own keys: a control given its own key
        // back has its entry erased, not stored.
        auto choose = [&](const std::string& of, const std::string& k) {
            if (sameKey(of, k)) keys.erase(of);
            else keys[of] = k;
        };
        // A key presses one control: the one that had it takes this one's old key.
        std::string swapped;
        // If Fire is on Space and Car on C, choosing C for Fire stores "C" -> "Space" here and
        // "Space" -> "C" below. Choosing Space for Fire again swaps them back and erases both
        // entries.
        for (const KeyControl& other : keyControls()) {
            // `own` is a std::string, so this compares the text and not two pointers.
            if (other.key == own || !sameKey(KeyboardControls::keyFor(other.key), key)) continue;
            choose(other.key, was);
            swapped = std::string("; ") + other.name + " now has " + was;
        }
        choose(own, key);
        setText(keyHint, std::string(control.name) + ": " + key + swapped);
        changed();
        // changed() has already refreshed the texts, so the call at the end is not needed on this
        // path.
        return;
    }
    refresh();
}

// A wait still in progress is dropped first, so a late key press cannot add a choice to the map
// just emptied.
void SettingsScreen::ResetKeys() {
    KeyboardControls::captureNextKey(nullptr);
    PlayerSettings::current().keys.clear();
    setText(keyHint, "Every control has its own key again");
    changed();
}

void SettingsScreen::changed() {
    PlayerSettings::commit();
    refresh();
}

void SettingsScreen::refresh() {
    const PlayerSettings& s = PlayerSettings::current();
    setText(masterText, percent(s.masterVolume));
    setText(musicText, percent(s.musicVolume));
    setText(effectsText, percent(s.effectsVolume));
    setText(deadZoneText, percent(s.joystickDeadZone));
    setText(floatingText, s.joystickFloating ? "On" : "Off");
    setText(frameRateText, s.frameRateCap == 0 ? "Unlimited" : std::to_string(s.frameRateCap) + " fps");
    // "Low" is found by setting a copy to low quality and comparing it with the current settings.
    // The other fields are equal by copying, so only those setQuality() alters can make the two
    // differ, and then "Custom" is shown. The live settings are not changed by this.
    setText(qualityText, s.highQuality() ? "High" : s == [&] {
        PlayerSettings low = s;
        low.setQuality(false);
        return low;
    }() ? "Low" : "Custom");
    setText(shadowsText, s.shadows ? "On" : "Off");
    setText(resolutionText, percent(s.resolutionScale));
    setText(paletteText, s.colourBlindPalette ? "On" : "Off");
    const auto& controls = keyControls();
    // Stops at the shorter of the two lists, so a scene with fewer key texts than controls still
    // fills those it has.
    for (size_t i = 0; i < controls.size() && i < keyTexts.size(); ++i)
        setText(keyTexts[i], KeyboardControls::keyFor(controls[i].key));
}
