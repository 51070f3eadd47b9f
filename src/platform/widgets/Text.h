// A line of text on screen: the string, its size in canvas units, colour and
// alignment inside the widget's rectangle. Texts let touches through by
// default (a label on a button does not hide the button).
#pragma once

#include "platform/widgets/NamedEnum.h"
#include <string>

#include "platform/widgets/Graphic.h"

namespace engine {

class Text : public Graphic {
    VT_COMPONENT(Text)
public:
    enum class Align { Left = 0, Center = 1, Right = 2 };
    enum class VerticalAlign { Top = 0, Middle = 1, Bottom = 2 };
    std::string text;
    float fontSize = 24;
    Align alignment = Align::Center;
    VerticalAlign verticalAlignment = VerticalAlign::Middle;
    // A title's look: a frame round the letters of `outlineWidth` (a part of
    // the font size) in `outlineColor`, and a soft drop shadow in
    // `shadowColor` below it; a clear colour draws none.
    Color outlineColor = Color::clear();
    float outlineWidth = 0.06f;
    Color shadowColor = Color::clear();

    Text() { raycastTarget = false; }
};

}  // namespace engine

VT_NAMED_ENUM(engine::Text::Align, "Left", "Center", "Right")
VT_NAMED_ENUM(engine::Text::VerticalAlign, "Top", "Middle", "Bottom")
