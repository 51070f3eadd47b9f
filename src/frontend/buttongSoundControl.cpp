/*
 * Flips the static sound switch in AudioControl and keeps the button's icon in step with it. The
 * switch is shared, so onEnable() reads it again whenever the button appears.
 */
#include "frontend/buttongSoundControl.h"

#include "platform/Log.h"
#include "ui/AudioControl.h"

VT_REGISTER(buttongSoundControl, 0) {
    c.field("sprOn", &buttongSoundControl::sprOn);
    c.field("sprOff", &buttongSoundControl::sprOff);
    c.method("ClickSound", &buttongSoundControl::ClickSound);
}

void buttongSoundControl::onEnable() {
    _img = getComponent<engine::Image>();
    if (engine::Image* img = _img.get()) img->sprite = AudioControl::enbaleSound ? sprOn : sprOff;
}

void buttongSoundControl::ClickSound() {
    AudioControl::enbaleSound = !AudioControl::enbaleSound;
    engine::Image* img = _img.get();
    // Switching off also stops what is playing now; switching on starts no sound here.
    if (AudioControl::enbaleSound) {
        if (img) img->sprite = sprOn;
        engine::Log::debug("theem dong mo am thanh bg vao");
    } else {
        if (img) img->sprite = sprOff;
        if (AudioControl::Instance) AudioControl::Instance->StopAllSound();
    }
}
