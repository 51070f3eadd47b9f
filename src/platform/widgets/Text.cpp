/*
 * Registers Text with Graphic as its base, and binds its string, size, alignments, outline and
 * shadow to their data names.
 */
#include "platform/widgets/Text.h"

using engine::Text;

VT_REGISTER(Text, 0) {
    c.base<engine::Graphic>();
    c.field("text", &Text::text);
    c.field("fontSize", &Text::fontSize);
    c.field("alignment", &Text::alignment);
    c.field("verticalAlignment", &Text::verticalAlignment);
    c.field("outlineColor", &Text::outlineColor);
    c.field("outlineWidth", &Text::outlineWidth);
    c.field("shadowColor", &Text::shadowColor);
}
