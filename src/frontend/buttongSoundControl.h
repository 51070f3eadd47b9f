// A button that flips the game's sound switch and shows the matching icon.
#pragma once

#include "platform/Engine.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Sprite.h"

class buttongSoundControl : public engine::Behaviour {
    VT_COMPONENT(buttongSoundControl)
public:
    engine::Sprite sprOn, sprOff;
    engine::Ref<engine::Image> _img;

    void onEnable() override;
    void ClickSound();
};
