// Objective markers and the minimap: where a marker's widget goes and what
// it says, when markers come and go, and the map's point of view and icons.
#include <gmock/gmock.h>

#include "actors/MinimapItem.h"
#include "platform/render/Camera.h"
#include "platform/widgets/RectTransform.h"
#include "platform/widgets/WidgetProbe.h"
#include "player/ThirdPersonUserControl.h"
#include "ui/MapElement.h"
#include "ui/Marker.h"
#include "ui/MarkerElement.h"
#include "ui/MiniMap.h"
#include "ui/MiniMapView.h"

using namespace engine;
using nlohmann::json;

namespace {

class Markers : public testing_support::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The camera at the origin looking along +z; the manager rides on it.
        roots = eng().scenes().spawnData(json::array({
            {{"name", "Cam"}, {"tag", "MainCamera"}, {"components", {{{"type", "Camera"}}}}},
            canvas("Canvas", json::array({widget("Layer", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}}),
                                          widget("Map", {{"sizeDelta", {200, 200}}}, {{{"type", "MiniMapView"}, {"fields", {{"range", 50}}}}},
                                                 json::array())})),
            // Small enough to fit inside the margins, as the game's is.
            {{"name", "MarkerWidget"}, {"active", false},
             {"components", {{{"type", "RectTransform"}, {"fields", {{"sizeDelta", {20, 20}}}}}, {{"type", "Image"}}}},
             {"children", {widget("Meter", {{"sizeDelta", {30, 16}}, {"anchoredPosition", {0, -18}}}, {{{"type", "Text"}}})}}},
            {{"name", "Icon"}, {"active", false}, {"components", {{{"type", "RectTransform"}}, {{"type", "Image"}}}}},
            {{"name", "Player"}, {"components", {{{"type", "ThirdPersonUserControl"}}}}},
        }), "markers fixture");
        cam = eng().find("Cam")->getComponent<Camera>();
        marker = eng().find("Cam")->addComponent<Marker>();
        marker->uiMarker = root("MarkerWidget");
        marker->canvas = &eng().find("Canvas/Layer")->transform();
        marker->camMain = cam;
        marker->minX = 20;
        marker->minY = 30;
        marker->offset = {0, 1, 0};
        frames(1);
    }
    // An object with a marker element, registered at the next frame.
    MarkerElement* marked(Vec3 at) {
        GameObject* g = eng().createObject("Target");
        g->transform().setPosition(at);
        MarkerElement* e = g->addComponent<MarkerElement>();
        frames(2);
        return e;
    }
    Vec2 widgetAt(const MarkerElement& e) {
        return e.uiMarker->img->gameObject().getComponent<RectTransform>()->screenPosition();
    }
    GameObject* root(const std::string& name) const {
        for (GameObject* g : roots)
            if (g->name() == name) return g;
        return nullptr;
    }
    std::vector<GameObject*> roots;
    Camera* cam = nullptr;
    Marker* marker = nullptr;
};

}  // namespace

TEST_F(Markers, WidgetsSitOverTheirTargetOrArePinnedToTheEdges) {
    ASSERT_EQ(Marker::instance.get(), marker);
    // On the 1280 by 720 screen the limits come to 1260 and 690.
    EXPECT_FLOAT_EQ(marker->maxX, 1280 - 20);
    EXPECT_FLOAT_EQ(marker->maxY, 720 - 30);
    // A point behind the camera projects mirrored: the target at x = 3 stands to the right but
    // lands on the left half. Its widget must still be pinned to the right edge, 1280 - 20 = 1260,
    // so that the player turns the right way. The target at x = -3 goes to 20 in the same manner.
    struct Case {
        const char* name;
        Vec3 at;
        float x;  // < 0: the projected point of the target plus the offset
    } cases[] = {
        {"ahead, on screen", {2, 0, 10}, -1},
        {"far left, in front", {-200, 0, 10}, 20},
        {"behind, mirrored to the left half", {3, 0, -10}, 1260},
        {"behind, mirrored to the right half", {-3, 0, -10}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerElement* e = marked(c.at);
        ASSERT_TRUE(e->uiMarker);
        Vec2 at = widgetAt(*e);
        if (c.x < 0) {
            // The marker points one unit above the target, the offset given in SetUp, so the
            // expected point is projected with that added.
            Vec3 p = cam->worldToScreenPoint(c.at + Vec3{0, 1, 0});
            EXPECT_NEAR(at.x, p.x, 0.01f);
            EXPECT_NEAR(at.y, p.y, 0.01f);
        } else {
            EXPECT_NEAR(at.x, c.x, 0.01f);
        }
        // For pinned widgets only x is exact; the height just has to stay between the margins, 30
        // and 690.
        EXPECT_GE(at.y, 30.0f);
        EXPECT_LE(at.y, 690.0f);
        // Each target goes before the next is made, so the list must be empty after the last
        // round.
        eng().destroyImmediate(&e->gameObject());
    }
    EXPECT_TRUE(marker->markers.empty());
}

// A notch at the left and a button at the top right: a widget pinned there
// shows whole inside what the notch leaves and moves off the button, the
// shortest way.
TEST_F(Markers, PinnedWidgetsKeepToTheSafeAreaAndOffWhatTheyKeepOutOf) {
    Screen::setSafeInsets({100, 0, 0, 0});
    GameObject* pause = spawn(json::array({canvas("Top", json::array({widget(
        "Pause", {{"anchorMin", {1, 1}}, {"anchorMax", {1, 1}}, {"pivot", {1, 1}}, {"sizeDelta", {80, 80}},
                  {"anchoredPosition", {-20, -20}}}, {{{"type", "Image"}}})}))}));
    ASSERT_NE(pause, nullptr);
    marker->keepOut = {pause};  // no picture of its own: its pictures below stand for it
    struct Case {
        const char* name;
        Vec3 at;
        Vec2 expected;
    } cases[] = {
        // Left edge: 100 hidden, the widget's half width 15 beyond it.
        {"far left", {-200, 0, 10}, {115, -1}},
        // Top right, under the button (x 1180..1260, y 620..700): moved down
        // below it (a shorter way than to its left), 6 pixels clear.
        {"up and to the right", {300, 300, 10}, {1260, 620 - 6 - 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkerElement* e = marked(c.at);
        Vec2 at = widgetAt(*e);
        EXPECT_NEAR(at.x, c.expected.x, 0.01f);
        if (c.expected.y >= 0) {
            EXPECT_NEAR(at.y, c.expected.y, 0.01f);
        }
        eng().destroyImmediate(&e->gameObject());
    }
    Screen::setSafeInsets({});
}

// Two things off to the left in about the same direction: their markers
// share the left edge one above the other, not one over the other.
TEST_F(Markers, MarkersPinnedToOneEdgeSlideApart) {
    MarkerElement* a = marked({-200, 0, 10});
    MarkerElement* b = marked({-200, 0.5f, 10.2f});
    frames(1);
    auto rectOf = [&](const MarkerElement& e) {
        RectTransform* rt = e.uiMarker->img->gameObject().getComponent<RectTransform>();
        UiRect r = rt->screenRect();
        UiRect m = e.uiMarker->meter->gameObject().getComponent<RectTransform>()->screenRect();
        const float x0 = std::min(r.x, m.x), y0 = std::min(r.y, m.y);
        return UiRect{x0, y0, std::max(r.xMax(), m.xMax()) - x0, std::max(r.yMax(), m.yMax()) - y0};
    };
    const UiRect ra = rectOf(*a), rb = rectOf(*b);
    EXPECT_NEAR(widgetAt(*a).x, 20, 0.01f);
    EXPECT_NEAR(widgetAt(*b).x, 20, 0.01f);  // still at the edge
    const bool apart = ra.yMax() <= rb.y + 0.01f || rb.yMax() <= ra.y + 0.01f;
    EXPECT_TRUE(apart) << ra.y << ".." << ra.yMax() << " and " << rb.y << ".." << rb.yMax();
    EXPECT_LT(std::fabs(widgetAt(*a).y - widgetAt(*b).y), 3 * ra.height) << "near one another";
}

TEST_F(Markers, DistanceInWholeMetresAndMarkersGoWithTheirElement) {
    eng().find("Player")->transform().setPosition({0, 0, 0.1f});
    MarkerElement* e = marked({0, 0, 13.0f});  // 12.9 from the player
    ASSERT_TRUE(e->uiMarker);
    // 13.0 - 0.1 = 12.9 is cut down to 12; rounding would give 13.
    EXPECT_EQ(e->uiMarker->meter->text, "12 m");
    // The first `uiMarker` is the record, the second its widget object. The widget is kept as a
    // plain pointer because the record is dropped below while the widget is still to be checked.
    GameObject* w = e->uiMarker->uiMarker.get();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->transform().parent(), marker->canvas.get());
    // Disabled: the widget hides (it stays) and the record goes; enabled again: no marker.
    e->setEnabled(false);
    // No frame runs in between: disabling the element must remove its record at once.
    EXPECT_TRUE(marker->markers.empty());
    EXPECT_FALSE(w->activeSelf());
    e->setEnabled(true);
    // Two frames are enough for a new element to register in marked(), so a list still empty here
    // means that enabling does not register again.
    frames(2);
    EXPECT_TRUE(marker->markers.empty());
    // A map element gives its object a marker element, which registers itself.
    GameObject* g = eng().createObject("Mapped");
    g->addComponent<MapElement>();
    // One frame more than marked() runs, as the map element has to add the marker element before
    // that can register.
    frames(3);
    ASSERT_NE(g->getComponent<MarkerElement>(), nullptr);
    EXPECT_EQ(marker->markers.size(), 1u);
    marker->RemoveMarker(nullptr);  // does nothing
    EXPECT_EQ(marker->markers.size(), 1u);
}

TEST_F(Markers, TheMapFollowsThePlayerAtItsHeightAndShowsItemsInRange) {
    GameObject* point = eng().createObject("Point");
    point->transform().setPosition({0, 80, 0});
    MiniMap* map = point->addComponent<MiniMap>();
    GameObject* player = eng().find("Player");
    map->player = player->getComponent<ThirdPersonUserControl>();
    auto* view = eng().find("Canvas/Map")->getComponent<MiniMapView>();
    view->miniMap = map;
    view->icon = root("Icon");
    auto item = [&](const char* name, Vec3 at) {
        GameObject* g = eng().createObject(name);
        g->transform().setPosition(at);
        return g->addComponent<MinimapItem>();
    };
    MinimapItem* near = item("Near", {35, 0, 25});
    near->icon = Sprite{"map_tank"};  // its kind's shape, not only a colour
    MinimapItem* far = item("Far", {100, 0, 0});
    MinimapItem* hidden = item("Hidden", {15, 0, 0});
    hidden->HideItem();
    player->transform().setPosition({10, 6, 0});  // the player has climbed
    frames(2);
    EXPECT_EQ(point->transform().position(), (Vec3{10, 80, 0}));
    Transform& panel = view->transform();
    ASSERT_EQ(panel.childCount(), 1);  // only the near item has an icon
    GameObject* icon = &panel.child(0)->gameObject();
    EXPECT_TRUE(icon->activeSelf());
    EXPECT_EQ(icon->getComponent<Image>()->sprite.name, "map_tank");
    Vec2 at = icon->getComponent<RectTransform>()->anchoredPosition;
    EXPECT_NEAR(at.x, 25.0f / 50 * 100, 1e-3f);  // 25 m east of the map's centre, 50 m to the edge
    EXPECT_NEAR(at.y, 25.0f / 50 * 100, 1e-3f);
    near->HideItem();
    frames(1);
    EXPECT_FALSE(icon->activeSelf());
    near->ShowItem();
    frames(1);
    EXPECT_TRUE(icon->activeSelf());
    eng().destroyImmediate(&near->gameObject());
    frames(2);
    EXPECT_EQ(panel.childCount(), 0);  // gone with its item
    (void)far;
}
