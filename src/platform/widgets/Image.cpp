/*
 * Computes the visible part of a straight fill and registers the image's fields on top of those of
 * Graphic.
 */
#include "platform/widgets/Image.h"

namespace engine {

UiRect Image::filledRect(const UiRect& r) const {
    // Clamped again because fillAmount_ is public and can be set directly.
    float f = clamp01(fillAmount_);
    switch (fillMethod) {
    case FillMethod::Horizontal:
        // With x 10, width 200 and fill 0.25 from the right, x becomes 160 and the width 50.
        return fillOrigin == 1 ? UiRect{r.xMax() - r.width * f, r.y, r.width * f, r.height}
                               : UiRect{r.x, r.y, r.width * f, r.height};
    case FillMethod::Vertical:
        return fillOrigin == 1 ? UiRect{r.x, r.yMax() - r.height * f, r.width, r.height * f}
                               : UiRect{r.x, r.y, r.width, r.height * f};
    default:
        return r;
    }
}

}  // namespace engine

using engine::Image;

VT_REGISTER(Image, 0) {
    c.base<engine::Graphic>();
    c.field("sprite", &Image::sprite);
    c.field("fillMethod", &Image::fillMethod);
    c.field("fillOrigin", &Image::fillOrigin);
    c.field("fillClockwise", &Image::fillClockwise);
    c.field("fillAmount", &Image::fillAmount_);
}
