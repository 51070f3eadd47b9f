// The record of one objective marker: the marked object, its widget copy,
// the widget's image and the distance text on the widget's first child.
#pragma once

#include "platform/Engine.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/RectTransform.h"
#include "platform/widgets/Text.h"

struct MarkerInfor {
    engine::Ref<engine::Transform> target;
    engine::Ref<engine::GameObject> uiMarker;
    engine::Ref<engine::Image> img;
    engine::Ref<engine::Text> meter;
    int metresShown = -1;  // the distance the meter shows (its text is made only when it changes)
    // The place clear of the interface last given to the widget and what it
    // was worked out from, reused while none of that changes.
    bool clearKnown = false;
    engine::Vec2 clearWanted, clearPlace;
    engine::UiRect clearExtent, clearBounds;
    float clearGap = 0;
};
