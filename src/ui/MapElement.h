// Put on an object to have it marked: on its first frame it adds a
// MarkerElement to its object, which registers on its own first frame.
#pragma once

#include "platform/Engine.h"

class MapElement : public engine::Behaviour {
    VT_COMPONENT(MapElement)
public:
    void start() override;
};
