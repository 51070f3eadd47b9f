// An on-screen picture: sprite, tint, fill amount (0..1), whether it takes
// touches. Disabling the component hides the picture (and stops it taking
// touches) while its object stays active.
//
// Fill: with a fill method other than None only part of the picture shows:
//   Horizontal  the left `fillAmount` of its width (from the right when fillOrigin is 1)
//   Vertical    the bottom `fillAmount` of its height (from the top when fillOrigin is 1)
//   Radial      a pie of fillAmount × 360 degrees from the top, clockwise
//               unless fillClockwise is false (the cooldown overlays)
#pragma once

#include "platform/widgets/NamedEnum.h"
#include "platform/widgets/Graphic.h"
#include "platform/widgets/RectTransform.h"
#include "platform/widgets/Sprite.h"

namespace engine {

class Image : public Graphic {
    VT_COMPONENT(Image)
public:
    enum class FillMethod { None = 0, Horizontal = 1, Vertical = 2, Radial = 3 };

    Sprite sprite;
    FillMethod fillMethod = FillMethod::None;
    int fillOrigin = 0;
    bool fillClockwise = true;

    float fillAmount() const { return fillAmount_; }
    // Clamped to 0..1.
    void setFillAmount(float v) { fillAmount_ = clamp01(v); }
    // The part of `rect` that shows for a Horizontal or Vertical fill (all of it otherwise).
    UiRect filledRect(const UiRect& rect) const;
    // The angle of the pie that shows, 0..360 (Radial; 360 otherwise).
    float filledDegrees() const { return fillMethod == FillMethod::Radial ? fillAmount_ * 360.0f : 360.0f; }

    void awake() override { setFillAmount(fillAmount_); }

    float fillAmount_ = 1.0f;  // the field as data; use setFillAmount() in code
};

}  // namespace engine

VT_NAMED_ENUM(engine::Image::FillMethod, "None", "Horizontal", "Vertical", "Radial")
