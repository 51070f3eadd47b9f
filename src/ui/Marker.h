// The objective markers of the gameplay scene: for every marked object a
// copy of the marker widget sits over the object's place on the screen,
// pinned to the screen's edges when the object is off screen or behind the
// view, and shows the object's distance from the player in whole metres
// ("12 m"). One manager per scene: the first one created is `instance`.
#pragma once

#include <memory>
#include <vector>

#include "platform/Engine.h"
#include "ui/MarkerInfor.h"

namespace engine {
class Camera;
}
class MarkerElement;

class Marker : public engine::Behaviour {
    VT_COMPONENT(Marker)
public:
    static inline engine::Ref<Marker> instance;

    engine::Vec3 offset;                       // lifts the marker above the object
    engine::Ref<engine::GameObject> uiMarker;  // the widget template: an image whose first child has a text
    engine::Ref<engine::Transform> canvas;     // where the widget copies go
    engine::Ref<engine::Camera> camMain;
    engine::Ref<engine::Transform> m_Transform;
    float minX = 0, minY = 0;  // margins, pixels
    float maxX = 0, maxY = 0;  // screen size minus the margins, taken on the first frame
    std::vector<std::shared_ptr<MarkerInfor>> markers;

    void AddMarker(MarkerElement& marker, engine::Transform& target);
    // Hides the widget (if it still exists) and forgets the record; nullptr does nothing.
    void RemoveMarker(const std::shared_ptr<MarkerInfor>& marker);

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;
};
