// An on-screen picture: sprite, tint, fill amount (0..1), whether it takes
// touches. Disabling the component hides the picture while its object stays active.
#pragma once

#include "platform/Engine.h"
#include "platform/ui/Sprite.h"

namespace engine {

class Image : public Behaviour {
    VT_COMPONENT(Image)
public:
    enum class FillMethod { None = 0, Horizontal = 1, Vertical = 2, Radial = 3 };

    Sprite sprite;
    Color color = Color::white();
    FillMethod fillMethod = FillMethod::None;
    bool raycastTarget = true;

    float fillAmount() const { return fillAmount_; }
    void setFillAmount(float v) { fillAmount_ = clamp01(v); }

    float fillAmount_ = 1.0f;  // the field as data; use setFillAmount() in code
};

}  // namespace engine
