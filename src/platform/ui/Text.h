// A line of text on screen.
#pragma once

#include <string>

#include "platform/Engine.h"

namespace engine {

class Text : public Behaviour {
    VT_COMPONENT(Text)
public:
    enum class Align { Left = 0, Center = 1, Right = 2 };
    std::string text;
    float fontSize = 24;
    Color color = Color::white();
    Align alignment = Align::Center;
};

}  // namespace engine
