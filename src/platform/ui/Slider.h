// A bar with a range: the value is always clamped to [minValue, maxValue];
// changing a bound re-clamps the value.
#pragma once

#include "platform/Engine.h"

namespace engine {

class Slider : public Behaviour {
    VT_COMPONENT(Slider)
public:
    float minValue() const { return min_; }
    float maxValue() const { return max_; }
    float value() const { return value_; }
    void setMinValue(float v) { min_ = v; setValue(value_); }
    void setMaxValue(float v) { max_ = v; setValue(value_); }
    void setValue(float v) { value_ = clamp(v, min_, max_ < min_ ? min_ : max_); }
    // Where the value lies in the range, 0..1 (what the fill shows).
    float normalizedValue() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0f; }
    bool interactable = false;

    void awake() override { setValue(value_); }

    float min_ = 0, max_ = 1, value_ = 0;  // as data
};

}  // namespace engine
