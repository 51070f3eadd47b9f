/*
 * Registers Image's data fields; fillAmount binds to the member itself, bypassing the clamp in
 * setFillAmount().
 */
#include "platform/ui/Image.h"

using engine::Image;

VT_REGISTER(Image, 0) {
    c.field("sprite", &Image::sprite);
    c.field("color", &Image::color);
    c.field("fillMethod", &Image::fillMethod);
    c.field("fillAmount", &Image::fillAmount_);
    c.field("raycastTarget", &Image::raycastTarget);
}
