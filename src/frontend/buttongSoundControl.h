// A button that flips the game's sound switch and shows the matching icon.
#pragma once

#include "platform/Engine.h"
#include "platform/ui/Image.h"
#include "platform/ui/Sprite.h"

class buttongSoundControl : public engine::Behaviour {
    VT_COMPONENT(buttongSoundControl)
public:
    engine::Sprite sprOn, sprOff;
    engine::Ref<engine::Image> _img;

    void onEnable() override;
    void ClickSound();
};
