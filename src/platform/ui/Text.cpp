/*
 * Binds the string, its size, colour and alignment to data fields.
 */
#include "platform/ui/Text.h"

using engine::Text;

VT_REGISTER(Text, 0) {
    c.field("text", &Text::text);
    c.field("fontSize", &Text::fontSize);
    c.field("color", &Text::color);
    c.field("alignment", &Text::alignment);
}
