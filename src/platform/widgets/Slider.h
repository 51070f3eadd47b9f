// A bar with a range: the value is always clamped to [minValue, maxValue];
// changing a bound re-clamps the value (a maximum below the minimum pins the
// value at the minimum). The fill image, when linked, shows the value: its
// fill amount is the normalised value. An interactable slider also follows a
// finger pressed and dragged along it (left = minimum, right = maximum).
#pragma once

#include "platform/Engine.h"
#include "platform/input/PointerEvent.h"
#include "platform/widgets/Image.h"

namespace engine {

class Slider : public Behaviour, public PointerHandler {
    VT_COMPONENT(Slider)
public:
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    float value() const { return value_; }
    void setMinValue(float v) { min_ = v; setValue(value_); }
    void setMaxValue(float v) { max_ = v; setValue(value_); }
    void setValue(float v) {
        value_ = clamp(v, min_, max_ < min_ ? min_ : max_);
        showFill();
    }
    // Where the value lies in the range, 0..1 (what the fill shows).
    float normalizedValue() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0f; }
    bool interactable = false;
    Ref<Image> fillImage;

    void awake() override { setValue(value_); }
    void onPointerDown(const PointerEvent& e) override { follow(e); }
    void onDrag(const PointerEvent& e) override { follow(e); }

    float min_ = 0, max_ = 1, value_ = 0;  // as data

private:
    void showFill() {
        if (Image* f = fillImage.get()) f->setFillAmount(normalizedValue());
    }
    void follow(const PointerEvent& e);
};

}  // namespace engine
