/*
 * Registers the picture and tint as scene data fields.
 */
#include "platform/widgets/OverlayImage.h"

using engine::OverlayImage;

VT_REGISTER(OverlayImage, 0) {
    c.field("sprite", &OverlayImage::sprite);
    c.field("color", &OverlayImage::color);
}
