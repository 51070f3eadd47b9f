// Draws the minimap: the panel this sits on is the map, its centre the
// MiniMap's point of view, world +z up. Every shown minimap item within
// `range` metres has an icon (a copy of `icon`, tinted with the item's
// colour) at its place on the panel; an item hidden, out of range or gone
// has none showing.
#pragma once

#include <vector>

#include "platform/Engine.h"

class MiniMap;
class MinimapItem;

class MiniMapView : public engine::Behaviour {
    VT_COMPONENT(MiniMapView)
public:
    engine::Ref<MiniMap> miniMap;
    engine::Ref<engine::GameObject> icon;  // template: a small Image
    float range = 60;                      // metres from the centre to the panel's edge

    void lateUpdate() override;

private:
    struct Shown {
        engine::Ref<MinimapItem> item;
        engine::Ref<engine::GameObject> icon;
    };
    std::vector<Shown> shown_;
};
