/*
 * Maps a finger's place along the bar to a value, and registers the fields.
 */
#include "platform/widgets/Slider.h"

#include "platform/widgets/RectTransform.h"

namespace engine {

void Slider::follow(const PointerEvent& e) {
    if (!interactable) return;
    auto* rt = getComponent<RectTransform>();
    if (!rt) return;
    UiRect r = rt->screenRect();
    if (r.width <= 0) return;
    // With a range of 0 to 10, a finger 50 px into a 200 px bar gives 2.5.
    setValue(lerpUnclamped(min_, max_, clamp01((e.position.x - r.x) / r.width)));
}

}  // namespace engine

using engine::Slider;

VT_REGISTER(Slider, 0) {
    c.field("minValue", &Slider::min_);
    c.field("maxValue", &Slider::max_);
    c.field("value", &Slider::value_);
    c.field("interactable", &Slider::interactable);
    c.field("fillImage", &Slider::fillImage);
}
