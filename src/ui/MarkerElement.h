// Gives its object an objective marker from its first frame until it is
// disabled. Registration happens only on the first frame: an element that
// is disabled and enabled again has no marker.
#pragma once

#include <memory>

#include "platform/Engine.h"
#include "ui/MarkerInfor.h"

class MarkerElement : public engine::Behaviour {
    VT_COMPONENT(MarkerElement)
public:
    std::shared_ptr<MarkerInfor> uiMarker;  // set by Marker::AddMarker

    void start() override;
    void onDisable() override;
};
