// The objective markers of the gameplay scene: for every marked object a
// copy of the marker widget sits over the object's place on the screen,
// pinned to the screen's edges when the object is off screen or behind the
// view, and shows the object's distance from the player in whole metres
// ("12 m"). One manager per scene: the first one created is `instance`.
//
// A widget is kept whole inside the part of the screen a phone's notch and
// rounded corners leave (Screen::safeInsets()), and off the interface that
// matters more than it: the objects in `keepOut` (the bars, the pause
// button, the minimap, the controls). A keep-out object with a picture of
// its own stands for its rectangle; one without (a panel of controls) for
// those of its pictures below it. A widget that would lie over one moves,
// the shortest way that stays on the screen and clear of them all. Widgets
// pinned to an edge slide along it off one another where there is room.
#pragma once

#include <memory>
#include <vector>

#include "platform/Engine.h"
#include "platform/widgets/RectTransform.h"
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
    std::vector<engine::Ref<engine::GameObject>> keepOut;
    float keepOutGap = 6;  // pixels left between a widget and what it keeps out of
    std::vector<std::shared_ptr<MarkerInfor>> markers;

    void AddMarker(MarkerElement& marker, engine::Transform& target);
    // Hides the widget (if it still exists) and forgets the record; nullptr does nothing.
    void RemoveMarker(const std::shared_ptr<MarkerInfor>& marker);

    void awake() override;
    void start() override;
    void update() override;
    void onDestroy() override;

    // Where a widget whose pivot would be at `at` goes: `extent` is its
    // rectangle (children included) around its pivot, `bounds` the room its
    // whole rectangle must stay in, `blocked` the rectangles it keeps out of,
    // `gap` pixels away. All in screen pixels.
    static engine::Vec2 placeClear(engine::Vec2 at, const engine::UiRect& extent, const engine::UiRect& bounds,
                                   const std::vector<engine::UiRect>& blocked, float gap);

private:
    std::vector<engine::UiRect> blocked_;        // this frame's keep-out rectangles
    std::vector<engine::UiRect> blockedBefore_;  // last frame's
    std::vector<engine::UiRect> pinned_;   // the widgets pinned to an edge so far this frame
    // A pinned widget at `at` moved along its edge (up or down when
    // `vertically`) off those pinned before it, a few widgets' lengths at
    // most, staying clear of the interface; where it was when there is no room.
    engine::Vec2 slideApart(engine::Vec2 at, const engine::UiRect& extent, const engine::UiRect& bounds,
                            bool vertically) const;
    void collectBlocked(engine::GameObject& go, int depth);
};
