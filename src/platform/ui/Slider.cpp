/*
 * Binds the range and value members directly; awake() then clamps the value.
 */
#include "platform/ui/Slider.h"

using engine::Slider;

VT_REGISTER(Slider, 0) {
    c.field("minValue", &Slider::min_);
    c.field("maxValue", &Slider::max_);
    c.field("value", &Slider::value_);
    c.field("interactable", &Slider::interactable);
}
