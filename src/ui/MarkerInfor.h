// The record of one objective marker: the marked object, its widget copy,
// the widget's image and the distance text on the widget's first child.
#pragma once

#include "platform/Engine.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Text.h"

struct MarkerInfor {
    engine::Ref<engine::Transform> target;
    engine::Ref<engine::GameObject> uiMarker;
    engine::Ref<engine::Image> img;
    engine::Ref<engine::Text> meter;
    int metresShown = -1;  // the distance the meter shows (its text is made only when it changes)
};
