// Canvases, rectangles, draw order and hits; images, sliders, buttons, texts;
// the toast and the overlay.
#include <cmath>

#include <gmock/gmock.h>

#include "WidgetProbe.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/input/PointerInput.h"
#include "platform/input/WidgetDriver.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Canvas.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Overlay.h"
#include "platform/widgets/Slider.h"
#include "platform/widgets/Text.h"
#include "platform/widgets/Toast.h"

using namespace engine;
using json = nlohmann::json;
using testing::HasSubstr;

namespace {
// Adds two helpers to the widget fixture: the names of what would be drawn, and a rectangle check.
// Tests build their objects from JSON, then look at the layout, the draw list or the hits.
class Widgets : public testing_support::WidgetTest {
protected:
    // Names come in painting order, so the last one lies on top.
    std::vector<std::string> drawnNames() {
        std::vector<UiDrawItem> items;
        Canvas::collectDrawList(items);
        std::vector<std::string> names;
        for (auto& i : items) names.push_back(i.graphic->gameObject().name());
        return names;
    }
    // The checks are non-fatal, so a wrong rectangle reports all of its wrong sides at once.
    static void expectRect(const UiRect& r, float x, float y, float w, float h) {
        EXPECT_FLOAT_EQ(r.x, x);
        EXPECT_FLOAT_EQ(r.y, y);
        EXPECT_FLOAT_EQ(r.width, w);
        EXPECT_FLOAT_EQ(r.height, h);
    }
};
}  // namespace

TEST_F(Widgets, RectanglesFollowAnchorsPivotSizeAndCanvasScale) {
    struct Case {
        const char* what;
        json rect;
        float x, y, w, h;  // expected screen pixels on a 2560x1440 screen (scale 2)
    };
    // Screen coordinates start at the bottom left with y upwards. The default box is 100 x 100
    // units, so 200 pixels at scale 2, around the centre (1280, 720): 1280 - 100 = 1180 and 720 -
    // 100 = 620. The inset corner starts at (2560, 1440), moves in by 20 pixels and then by its
    // own 80, giving 2460 and 1340. When stretched, sizeDelta is added to the parent's width: 1280
    // - 20 = 1260 units, or 2520 pixels, with 20 left on either side.
    const Case cases[] = {
        {"default: centred box", json::object(), 1180, 620, 200, 200},
        {"bottom-left corner, pivot 0", {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"pivot", {0, 0}}, {"sizeDelta", {50, 20}}},
         0, 0, 100, 40},
        {"top-right corner, pivot 1, inset", {{"anchorMin", {1, 1}}, {"anchorMax", {1, 1}}, {"pivot", {1, 1}},
                                              {"sizeDelta", {40, 40}}, {"anchoredPosition", {-10, -10}}},
         2460, 1340, 80, 80},
        {"stretched over the parent", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}}, 0, 0, 2560, 1440},
        {"stretched with a margin", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 0}}, {"sizeDelta", {-20, 30}}, {"pivot", {0.5, 0}}},
         20, 0, 2520, 60},
    };
    Screen::setSize(2560, 1440);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* root = spawn(json::array({canvas("C", json::array({widget("W", c.rect)}))}));
        auto* rt = eng().find("C/W")->getComponent<RectTransform>();
        expectRect(rt->screenRect(), c.x, c.y, c.w, c.h);
        // Removed at once, so that the path C/W finds the next case's widget and not this one.
        eng().destroyImmediate(root);
    }
}

TEST_F(Widgets, ChildrenLayOutInTheirParentAndObjectsWithoutRectTakeTheParents) {
    spawn(json::array({canvas("C", json::array({widget(
        "Panel", {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"pivot", {0, 0}}, {"sizeDelta", {400, 200}},
                  {"anchoredPosition", {100, 50}}},
        json::array(),
        json::array({widget("Corner", {{"anchorMin", {1, 1}}, {"anchorMax", {1, 1}}, {"sizeDelta", {20, 20}}}),
                     {{"name", "Plain"}, {"components", {{{"type", "Image"}}}}}}))}))}));
    // The panel runs from (100, 50) to (500, 250). The corner's centre pivot sits on its top-right
    // point, so half of the 20 pixels comes off each way: 490 and 240.
    expectRect(eng().find("C/Panel/Corner")->getComponent<RectTransform>()->screenRect(), 490, 240, 20, 20);
    // Plain has no RectTransform to ask, so the static rectOf is used, and it answers with the
    // panel's rectangle.
    expectRect(RectTransform::rectOf(*eng().find("C/Panel/Plain")), 100, 50, 400, 200);
}

TEST_F(Widgets, ScaleFactorBlendsWidthAndHeightRatios) {
    Screen::setSize(1280, 1440);  // width ratio 1, height ratio 2
    // The blend is geometric: halfway between 1 and 2 gives 1^0.5 x 2^0.5 = 1.414, not the average
    // 1.5.
    const std::pair<float, float> cases[] = {{0.0f, 1.0f}, {1.0f, 2.0f}, {0.5f, std::sqrt(2.0f)}};
    for (auto [match, scale] : cases) {
        GameObject* root = spawn(json::array({canvas("C", json::array(), {{"matchWidthOrHeight", match}})}));
        EXPECT_NEAR(root->getComponent<Canvas>()->scaleFactor(), scale, 1e-5) << "match " << match;
        eng().destroyImmediate(root);
    }
    // A reference resolution of zero gives no ratio to scale by, so the canvas falls back to one
    // unit per pixel.
    GameObject* px = spawn(json::array({canvas("P", json::array(), {{"referenceResolution", {0, 0}}})}));
    EXPECT_FLOAT_EQ(px->getComponent<Canvas>()->scaleFactor(), 1.0f);
}

TEST_F(Widgets, ControlsInsideTheSafeAreaKeepClearOfTheNotchAndBackgroundsRunUnder) {
    // A 2400x1080 phone (scale 1.5 at match 1) whose notch hides 120 pixels
    // at the left and the rounded corners 30 at the bottom.
    Screen::setSize(2400, 1080);
    // The order is left, top, right, bottom, which leaves a safe area from 120 to 2340 across and
    // from 30 to 1080 upwards.
    Screen::setSafeInsets({120, 0, 60, 30});
    json img = json::array({{{"type", "Image"}}});
    json corner = {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"pivot", {0, 0}}, {"sizeDelta", {100, 100}},
                   {"anchoredPosition", {10, 10}}};
    // A copy that differs in the flag alone, so any difference between Joystick and Plain comes
    // from the safe area.
    json cornerSafe = corner;
    cornerSafe["insideSafeArea"] = true;
    json full = {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}};
    json fullSafe = full;
    fullSafe["insideSafeArea"] = true;
    json rightEdge = {{"anchorMin", {1, 0.5}}, {"anchorMax", {1, 0.5}}, {"pivot", {1, 0.5}}, {"sizeDelta", {50, 50}}};
    spawn(json::array({
        canvas("C", json::array({widget("Backdrop", full, img), widget("Joystick", cornerSafe, img),
                                 widget("Plain", corner, img),
                                 widget("Controls", fullSafe, json::array(), json::array({widget("Pause", rightEdge, img)}))}),
               {{"matchWidthOrHeight", 1}}),
        // A canvas that is all controls is inside the safe area as a whole.
        json{{"name", "D"},
             {"components", {{{"type", "RectTransform"}, {"fields", {{"insideSafeArea", true}}}},
                             {{"type", "Canvas"}, {"fields", {{"matchWidthOrHeight", 1}}}}}},
             {"children", json::array({widget("Pedal", corner, img)})}},
    }));
    auto rect = [&](const char* path) { return eng().find(path)->getComponent<RectTransform>()->screenRect(); };
    expectRect(rect("C/Backdrop"), 0, 0, 2400, 1080);
    // Without the flag the corner is measured from the screen's edge: 10 units x 1.5 = 15 pixels,
    // and 100 units become 150.
    expectRect(rect("C/Plain"), 15, 15, 150, 150);
    // The same 15 pixels are now counted from the safe area's corner: 120 + 15 = 135 and 30 + 15 =
    // 45.
    expectRect(rect("C/Joystick"), 135, 45, 150, 150);
    // Pause has no flag of its own and gets the safe area through Controls, its parent. Its right
    // edge is at 2400 - 60 = 2340, and it is centred at (30 + 1080) / 2 = 555, the middle of the
    // safe height and not of the screen.
    expectRect(rect("C/Controls/Pause"), 2400 - 60 - 75, (30 + 1080) / 2.0f - 37.5f, 75, 75);
    // Here the flag is on the canvas's own object, and the unflagged Pedal lands where the
    // Joystick does.
    expectRect(rect("D/Pedal"), 135, 45, 150, 150);
    // Touches and drawing follow the moved rectangles.
    Graphic* hit = Canvas::raycast({140, 50});
    // Backdrop, Joystick and Plain cover this point as well; Pedal wins because its canvas comes
    // after C, with the same sorting order.
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->gameObject().name(), "Pedal");
    std::vector<UiDrawItem> items;
    Canvas::collectDrawList(items);
    for (const UiDrawItem& i : items)
        if (i.graphic->gameObject().name() == "Joystick") expectRect(i.rect, 135, 45, 150, 150);
    // Insets larger than a small window leave its middle rather than nothing.
    Screen::setSize(200, 100);
    // The insets are unchanged, so left and right together still ask for 180 pixels of a window
    // 200 wide. The area has to keep some width and stay within the canvas; 1e-3 allows for
    // rounding.
    UiRect safe = eng().find("C")->getComponent<Canvas>()->safeArea();
    EXPECT_GT(safe.width, 0);
    EXPECT_GE(safe.x, 0);
    EXPECT_LE(safe.xMax(), eng().find("C")->getComponent<Canvas>()->canvasArea().width + 1e-3f);
    // TearDown puts back only the screen size, so the insets are cleared here.
    Screen::setSafeInsets({});
}

TEST_F(Widgets, SetScreenPositionPutsThePivotThere) {
    Screen::setSize(2560, 1440);
    spawn(json::array({canvas("C", json::array({widget("Marker", {{"anchorMin", {0, 1}}, {"anchorMax", {0, 1}},
                                                                   {"pivot", {0.25, 0}}, {"sizeDelta", {40, 40}}})}))}));
    auto* rt = eng().find("C/Marker")->getComponent<RectTransform>();
    // The position is given in screen pixels, while the marker hangs from the top-left anchor at
    // scale 2, so the setter has to work back through both.
    rt->setScreenPosition({300, 200});
    EXPECT_FLOAT_EQ(rt->screenPosition().x, 300);
    EXPECT_FLOAT_EQ(rt->screenPosition().y, 200);
    // 40 units are 80 pixels, and a pivot of 0.25 puts a quarter of them, 20, to the left of x =
    // 300. The pivot's y of 0 leaves the bottom edge at 200.
    expectRect(rt->screenRect(), 280, 200, 80, 80);
}

TEST_F(Widgets, DrawOrderIsHierarchyOrderAndHiddenWidgetsAreLeftOut) {
    json img = json::array({{{"type", "Image"}}});
    // Top is listed first but has the higher sortingOrder, so its T1 must still come last. Within
    // Base a parent is drawn before its children, and they before its next sibling.
    spawn(json::array({
        canvas("Top", json::array({widget("T1", json::object(), img)}), {{"sortingOrder", 5}}),
        canvas("Base", json::array({widget("A", json::object(), img, json::array({widget("A1", json::object(), img)})),
                                    widget("B", json::object(), img), widget("Off", json::object(), img),
                                    widget("NoPic", json::object(), json::array({{{"type", "Image"}, {"enabled", false}}}))})),
    }));
    // Two ways of being left out are covered: Off is an inactive object, while NoPic is active
    // with a disabled Image.
    eng().find("Base/Off")->setActive(false);
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"A", "A1", "B", "T1"}));
    // A hidden canvas hides all of it.
    eng().find("Top")->getComponent<Canvas>()->setEnabled(false);
    EXPECT_EQ(drawnNames(), (std::vector<std::string>{"A", "A1", "B"}));
}

TEST_F(Widgets, RaycastFindsTheTopmostLiveWidgetThatTakesTouches) {
    // Three overlapping full-screen pictures; each case hides what lies above the expected one.
    json full = {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}};
    spawn(json::array({canvas("C", json::array({
        widget("Bottom", full, json::array({{{"type", "Image"}}})),
        widget("Middle", full, json::array({{{"type", "Image"}}})),
        widget("Label", full, json::array({{{"type", "Text"}, {"fields", {{"text", "over everything"}}}}})),
    }))}));
    auto name = [&] {
        Graphic* g = Canvas::raycast({640, 360});
        return g ? g->gameObject().name() : std::string("none");
    };
    EXPECT_EQ(name(), "Middle");  // texts let touches through
    // With raycastTarget off the picture is still enabled and only lets touches through; the next
    // step disables the Image of Bottom instead. Label and Middle are still there at the end, so
    // "none" shows that neither of them takes a touch.
    eng().find("C/Middle")->getComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(name(), "Bottom");
    eng().find("C/Bottom")->getComponent<Image>()->setEnabled(false);
    EXPECT_EQ(name(), "none");
    EXPECT_EQ(Canvas::raycast({2000, 360}), nullptr);  // off screen
}

TEST_F(Widgets, WorldSpaceCanvasIsLaidOutInItsOwnUnitsAndNeverHit) {
    spawn(json::array({{{"name", "Bar"},
                        {"position", {0, 2, 0}},
                        {"components", {{{"type", "Canvas"}, {"fields", {{"renderMode", 1}}}},
                                        {{"type", "RectTransform"}, {"fields", {{"sizeDelta", {2, 0.25}}}}}}},
                        {"children", json::array({widget("Fill", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}},
                                                         json::array({{{"type", "Image"}}}))})}}}));
    std::vector<UiDrawItem> items;
    Canvas::collectDrawList(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].canvas->isWorldSpace());
    // The canvas's sizeDelta of 2 x 0.25 is used as it is, with no screen scale, and centred on
    // the origin, so the rectangle starts at -1 and -0.125. The object's height of 2 is not part
    // of it.
    expectRect(items[0].rect, -1, -0.125f, 2, 0.25f);
    // The numbers (0, 0) lie inside that rectangle, but a screen point is not compared with a
    // world-space canvas.
    EXPECT_EQ(Canvas::raycast({0, 0}), nullptr);
}

TEST_F(Widgets, ButtonClicksThroughThePointerAndNotWhenNonInteractable) {
    spawn(json::array({
        {{"name", "Probe"}, {"components", {{{"type", "WidgetProbe"}}}}},
        canvas("C", json::array({widget("Go", {{"sizeDelta", {200, 100}}},
                                        json::array({{{"type", "Image"}},
                                                     {{"type", "Button"},
                                                      {"fields", {{"onClick", {{{"target", "Probe"}, {"method", "Ping"}}}}}}}}),
                                        json::array({widget("Label", json::object(), json::array({{{"type", "Text"}}}))}))})),
    }));
    auto* button = eng().find("C/Go")->getComponent<Button>();
    int listened = 0;
    // A listener added from code runs beside the onClick entry from the data, which finds its
    // receiver by object name and method name; one click must reach both.
    button->addListener([&] { ++listened; });
    WidgetDriver drive(eng());
    ASSERT_TRUE(drive.click("C/Go"));
    EXPECT_EQ(probe()->calls, std::vector<std::string>{"Ping"});
    EXPECT_EQ(listened, 1);

    // A press that slides off before the release is no click.
    ASSERT_TRUE(drive.press("C/Go"));
    // The button covers 540 to 740 across and 310 to 410 upwards, so (5, 5) is well outside it
    // when the finger lifts.
    ASSERT_TRUE(drive.moveTo({5, 5}));
    ASSERT_TRUE(drive.release());
    EXPECT_EQ(probe()->calls.size(), 1u);

    button->interactable = false;
    auto* img = eng().find("C/Go")->getComponent<Image>();
    // The picture on the same object shows the button's state without a frame having to pass.
    EXPECT_EQ(img->displayColor(), button->disabledColor);
    // The driver refuses with a reason instead of sending a press that would do nothing.
    DriveResult r = drive.click("C/Go");
    EXPECT_FALSE(r);
    EXPECT_THAT(r.error, HasSubstr("C/Go: not interactable"));
    // The finger itself reaches it, and nothing happens; neither does a click from code.
    PointerInput::down(0, {640, 360});
    PointerInput::up(0, {640, 360});
    // Lets the engine run a frame with the finger's press and release before the counts are
    // checked.
    frames(1);
    EXPECT_FALSE(button->click());
    EXPECT_EQ(probe()->calls.size(), 1u);
    EXPECT_EQ(listened, 1);
}

TEST_F(Widgets, DriverSaysWhyAWidgetCannotBePressed) {
    // Resume and Picture are both default boxes at the centre of the screen, and Picture comes
    // later, so it lies on top once the dialogue is shown. Cover stands 300 units to the right,
    // clear of both.
    spawn(json::array({canvas("Canvas", json::array({
        widget("PauseDialouge", json::object(), json::array(),
               json::array({widget("Resume", json::object(), json::array({{{"type", "Image"}}, {{"type", "Button"}}}))})),
        widget("Picture", json::object(), json::array({{{"type", "Image"}}})),
        widget("Cover", {{"sizeDelta", {10, 10}}, {"anchoredPosition", {300, 0}}}, json::array({{{"type", "Image"}}, {{"type", "Button"}}})),
    }))}));
    WidgetDriver drive(eng());
    struct Case {
        const char* path;
        const char* error;
    };
    eng().find("Canvas/PauseDialouge")->setActive(false);
    // The reason names the ancestor that is inactive, not the button that was asked for. Picture
    // can be seen but has no control on it to take a press.
    std::vector<Case> cases = {
        {"Canvas/Missing", "Canvas/Missing: no such object"},
        {"Canvas/PauseDialouge/Resume", "hidden (object 'PauseDialouge' is inactive)"},
        {"Canvas/Picture", "takes no touches"},
    };
    for (auto& c : cases) {
        DriveResult r = drive.click(c.path);
        EXPECT_FALSE(r) << c.path;
        EXPECT_THAT(r.error, HasSubstr(c.error));
    }
    // The dialogue is inactive at this point, and findAny still returns it.
    drive.findAny("Canvas/PauseDialouge")->setActive(true);
    EXPECT_THAT(drive.canPress("Canvas/PauseDialouge/Resume").error, HasSubstr("covered by 'Canvas/Picture'"));
    // Picture is still drawn over the button, but no longer counts as a cover once it lets touches
    // through.
    eng().find("Canvas/Picture")->getComponent<Image>()->raycastTarget = false;
    EXPECT_TRUE(drive.canPress("Canvas/PauseDialouge/Resume"));
    // The Button itself stays enabled; losing its picture is enough to make it impossible to
    // press.
    eng().find("Canvas/Cover")->getComponent<Image>()->setEnabled(false);
    EXPECT_THAT(drive.canPress("Canvas/Cover").error, HasSubstr("hidden (Image disabled)"));
}

TEST_F(Widgets, SliderClampsAndReclampsAndItsFillFollows) {
    // The starting value of 50 is above the maximum of 20 on purpose, and "./Fill" is a path
    // relative to the slider's own object.
    spawn(json::array({canvas("C", json::array({widget(
        "Bar", {{"sizeDelta", {200, 20}}},
        json::array({{{"type", "Slider"}, {"fields", {{"maxValue", 20}, {"value", 50}, {"fillImage", "./Fill"}}}}}),
        json::array({widget("Fill", {{"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}},
                            json::array({{{"type", "Image"}, {"fields", {{"fillMethod", 1}}}}}))}))}))}));
    auto* s = eng().find("C/Bar")->getComponent<Slider>();
    auto* fill = eng().find("C/Bar/Fill")->getComponent<Image>();
    EXPECT_FLOAT_EQ(s->value(), 20);  // data above the maximum is clamped when it wakes
    EXPECT_FLOAT_EQ(fill->fillAmount(), 1);
    struct Step {
        const char* what;
        std::function<void()> act;
        float value, fill;
    };
    // The steps share one slider and each starts from where the last one left it, so their order
    // matters. The fill is (value - minimum) / (maximum - minimum): 5 of 20 is 0.25, and 4 of 8 is
    // 0.5. With the minimum at 6 and the maximum at 8, the value is lifted to 6 and the fill is 0.
    // In the last step no range is left, and the fill stays at 0.
    const Step steps[] = {
        {"below the minimum", [&] { s->setValue(-3); }, 0, 0},
        {"inside", [&] { s->setValue(5); }, 5, 0.25f},
        {"lowering the maximum re-clamps", [&] { s->setMaxValue(4); }, 4, 1},
        {"raising it keeps the value", [&] { s->setMaxValue(8); }, 4, 0.5f},
        {"raising the minimum re-clamps", [&] { s->setMinValue(6); }, 6, 0},
        {"maximum under the minimum pins at the minimum", [&] { s->setMaxValue(2); }, 6, 0},
    };
    for (const Step& st : steps) {
        st.act();
        EXPECT_FLOAT_EQ(s->value(), st.value) << st.what;
        EXPECT_FLOAT_EQ(fill->fillAmount(), st.fill) << st.what;
    }
    // A finger moves an interactable slider only.
    s->setMinValue(0);
    s->setMaxValue(10);
    s->setValue(0);
    WidgetDriver drive(eng());
    // The press aims at the fill picture, but the slider above it decides; this one was loaded
    // without being made interactable.
    EXPECT_THAT(drive.press("C/Bar/Fill").error, HasSubstr("not interactable"));
    // The bar spans 540 to 740, so on an interactable slider x = 700 would mean 8. The value must
    // stay at 0.
    PointerInput::down(0, {700, 360});
    frames(1);
    EXPECT_FLOAT_EQ(s->value(), 0);
    PointerInput::up(0);
    s->interactable = true;
    // Pressing the middle of the bar sets the value at once: (640 - 540) / 200 of 10 is 5. The
    // fill is empty at that moment, so the whole rectangle takes the touch, not just the filled
    // part.
    ASSERT_TRUE(drive.press("C/Bar/Fill"));
    EXPECT_FLOAT_EQ(s->value(), 5);
    // 690 is 150 of 200 pixels along, which gives 7.5.
    drive.moveTo({640 + 50, 360});
    EXPECT_FLOAT_EQ(s->value(), 7.5f);
    // Far past the right end the drag goes on, and the value stops at the maximum.
    drive.moveTo({5000, 360});
    EXPECT_FLOAT_EQ(s->value(), 10);
}

TEST_F(Widgets, ImageFillIsClampedAndShapesThePicture) {
    spawn(json::array({canvas("C", json::array({widget("I", json::object(),
                                                       json::array({{{"type", "Image"}, {"fields", {{"fillAmount", 3}}}}}))}))}));
    auto* img = eng().find("C/I")->getComponent<Image>();
    EXPECT_FLOAT_EQ(img->fillAmount(), 1);  // data is clamped too
    const std::pair<float, float> amounts[] = {{-0.5f, 0}, {0.25f, 0.25f}, {1.7f, 1}};
    for (auto [in, out] : amounts) {
        img->setFillAmount(in);
        EXPECT_FLOAT_EQ(img->fillAmount(), out) << in;
    }
    // Two seconds of "add frame time x 0.5" fill it exactly.
    img->setFillAmount(0);
    // Each step adds 0.025, so about 40 of them reach 1 and the rest push against the clamp. That
    // is why an exact comparison holds in spite of rounding.
    for (int i = 0; i < 200; ++i) img->setFillAmount(img->fillAmount() + 0.0125f * 0.5f * 4);
    EXPECT_EQ(img->fillAmount(), 1.0f);

    UiRect r{10, 20, 100, 50};
    img->setFillAmount(0.25f);
    struct Case {
        Image::FillMethod m;
        int origin;
        UiRect want;
        float degrees;
    };
    // At a quarter, Horizontal keeps 25 of the 100 width, and origin 1 moves it to the far end: 10
    // + 75 = 85. Vertical keeps 12.5 of 50, from 20 or from 20 + 37.5 = 57.5. Radial leaves the
    // rectangle whole and cuts the angle to 90 degrees, while None ignores the amount altogether.
    const Case cases[] = {
        {Image::FillMethod::None, 0, r, 360},
        {Image::FillMethod::Horizontal, 0, {10, 20, 25, 50}, 360},
        {Image::FillMethod::Horizontal, 1, {85, 20, 25, 50}, 360},
        {Image::FillMethod::Vertical, 0, {10, 20, 100, 12.5f}, 360},
        {Image::FillMethod::Vertical, 1, {10, 57.5f, 100, 12.5f}, 360},
        {Image::FillMethod::Radial, 0, r, 90},
    };
    for (const Case& c : cases) {
        img->fillMethod = c.m;
        img->fillOrigin = c.origin;
        expectRect(img->filledRect(r), c.want.x, c.want.y, c.want.width, c.want.height);
        EXPECT_FLOAT_EQ(img->filledDegrees(), c.degrees);
    }
}

TEST_F(Widgets, WidgetFieldsLoadFromData) {
    // The alignment is given by name and the vertical one by number, so both spellings of an enum
    // are loaded.
    spawn(json::array({canvas("C", json::array({widget(
        "T", json::object(),
        json::array({{{"type", "Text"},
                      {"fields", {{"text", "+ 25"}, {"fontSize", 40}, {"color", "#ff000080"}, {"alignment", "Right"},
                                  {"verticalAlignment", 0}}}}}))}))}));
    auto* t = eng().find("C/T")->getComponent<Text>();
    EXPECT_EQ(t->text, "+ 25");
    EXPECT_FLOAT_EQ(t->fontSize, 40);
    EXPECT_FLOAT_EQ(t->color.r, 1);
    // The last two hex digits are the alpha: 80 is 128, out of 255.
    EXPECT_NEAR(t->color.a, 128 / 255.0f, 1e-6);
    EXPECT_EQ(t->alignment, Text::Align::Right);
    EXPECT_EQ(t->verticalAlignment, Text::VerticalAlign::Top);
    EXPECT_FALSE(t->raycastTarget);

    // Small enums take a name or a number in range; anything else names the field and what is allowed.
    const std::pair<json, const char*> bad[] = {
        {"Pie", "found \"Pie\""},
        {7, "found 7"},
        {true, "found a boolean"},
    };
    for (auto& [value, found] : bad) {
        // A new capture for each value, so a message about an earlier one cannot satisfy this
        // check.
        LogCapture log;
        // Calls spawnData directly, because the spawn() helper counts an empty result as a
        // failure.
        auto roots = eng().scenes().spawnData(json::array({canvas("Bad", json::array({widget(
                                         "I", json::object(), json::array({{{"type", "Image"}, {"fields", {{"fillMethod", value}}}}}))}))}),
                                     "bad.json");
        // One bad field turns down the whole tree, including the canvas around it.
        EXPECT_TRUE(roots.empty());
        // A single log line has to hold the object's path, the field, an allowed name with its
        // number, and what was found; parts spread over several lines do not count.
        bool named = false;
        for (auto& l : log.lines())
            named = named || (l.text.find("'Bad/I'") != std::string::npos && l.text.find("fillMethod") != std::string::npos &&
                              l.text.find("\"Radial\" (3)") != std::string::npos && l.text.find(found) != std::string::npos);
        EXPECT_TRUE(named) << value.dump();
    }
}

TEST_F(Widgets, ToastShowsForItsSecondsOfRealTimeEvenWhenPaused) {
    // With the time scale at 0 the game's clock stands still, so the toast can only run out by
    // real time.
    Time::setTimeScale(0);
    Toast::show("No Internet Connection");
    EXPECT_TRUE(Toast::visible());
    EXPECT_EQ(Toast::text(), "No Internet Connection");
    // Checks just before and just after the end: 0.1 short of kShort, then 0.1 past it.
    seconds(Toast::kShort - 0.1);
    EXPECT_TRUE(Toast::visible());
    seconds(0.2);
    EXPECT_FALSE(Toast::visible());
    EXPECT_EQ(Toast::text(), "");
    // A new message replaces the one showing and gets its own time.
    Toast::show("first", 1);
    seconds(0.5);
    Toast::show("second", 1);
    // By now 1.25 seconds have passed since "first", longer than its own second, but only 0.75
    // since "second". A timer left over from the first message would have hidden it.
    seconds(0.75);
    EXPECT_EQ(Toast::text(), "second");
    // Counts each call to show, including the one whose message was replaced.
    EXPECT_EQ(Toast::shownCount(), 3);
    // Put back so that game time runs again after this test.
    Time::setTimeScale(1);
}

TEST_F(Widgets, OverlayShowsInTheFramesItIsAskedFor) {
    // The object starts inactive, so the first frame must leave the list empty although the image
    // is already loaded.
    spawn(json::array({{{"name", "Water"},
                        {"active", false},
                        {"components", {{{"type", "OverlayImage"}, {"fields", {{"sprite", "underwater"}, {"color", {0, 0.3, 1, 0.5}}}}}}}}}));
    frames(1);
    EXPECT_TRUE(Overlay::items().empty());
    // Found by going through the roots, as the object is inactive at this point.
    GameObject* water = nullptr;
    for (GameObject* r : eng().roots())
        if (r->name() == "Water") water = r;
    ASSERT_NE(water, nullptr);
    water->setActive(true);
    frames(2);
    ASSERT_EQ(Overlay::items().size(), 1u);  // once per frame, not piling up
    EXPECT_EQ(Overlay::items()[0].sprite.name, "underwater");
    water->setActive(false);
    // The list follows the frame: one frame after the object is switched off, nothing is left from
    // the frames before.
    frames(1);
    EXPECT_TRUE(Overlay::items().empty());
}

TEST_F(Widgets, TurnedAndScaledWidgetsAreDrawnAndHitWhereTheyShow) {
    // A 200 x 100 bar at the centre of the screen with a small child at its right end.
    spawn(json::array({canvas("C", json::array({widget(
        "Bar", {{"sizeDelta", {200, 100}}}, json::array({{{"type", "Image"}}}),
        json::array({widget("Tip", {{"anchorMin", {1, 0.5}}, {"anchorMax", {1, 0.5}}, {"sizeDelta", {20, 20}},
                                    {"anchoredPosition", {-10, 0}}},
                            json::array({{{"type", "Image"}}}))}))}))}));
    Transform& bar = eng().find("C/Bar")->transform();
    auto hit = [](float x, float y) {
        Graphic* g = Canvas::raycast({x, y});
        return g ? g->gameObject().name() : std::string("none");
    };
    // The tip's rectangle is laid out without the turn or scale; the draw item's transform takes
    // its centre to where it shows. The tip is the last item because a child is drawn after its
    // parent.
    auto tipCentre = [&] {
        std::vector<UiDrawItem> items;
        Canvas::collectDrawList(items);
        EXPECT_EQ(items.size(), 2u);
        const UiDrawItem& tip = items.back();
        return tip.transform.apply(tip.rect.center());
    };
    // Unturned, the bar covers 540 to 740 across and 310 to 410 upwards, so this point is inside
    // and the next is 30 pixels above it.
    EXPECT_EQ(hit(700, 360), "Bar");
    EXPECT_EQ(hit(640, 440), "none");

    struct Case {
        const char* name;
        Vec3 euler, scale;
        Vec2 inside, outside, tip;  // a point it covers now, one it covered before, where the tip shows
    };
    // The tip's centre starts 90 pixels right of the bar's centre (640, 360). A quarter turn puts
    // it 90 above, at 450; half size brings it to 640 + 45 = 685. Tipping by 60 degrees halves the
    // height, as cos 60 is 0.5, so the bar reaches only up to 385: 380 hits, 400 misses, and the
    // tip on the axis stays at 730.
    const Case cases[] = {
        {"a quarter turn counter-clockwise", {0, 0, 90}, {1, 1, 1}, {640, 420}, {700, 360}, {640, 450}},
        {"half size", {0, 0, 0}, {0.5f, 0.5f, 1}, {620, 360}, {700, 360}, {685, 360}},
        {"tipped back over its horizontal axis", {60, 0, 0}, {1, 1, 1}, {600, 380}, {600, 400}, {730, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rotation and scale are both set in each case, so nothing carries over from the one
        // before.
        bar.setLocalRotation(Quat::euler(c.euler));
        bar.setLocalScale(c.scale);
        EXPECT_EQ(hit(c.inside.x, c.inside.y), "Bar");
        EXPECT_EQ(hit(c.outside.x, c.outside.y), "none");
        Vec2 tip = tipCentre();
        EXPECT_NEAR(tip.x, c.tip.x, 0.01f);
        EXPECT_NEAR(tip.y, c.tip.y, 0.01f);
        EXPECT_EQ(hit(tip.x, tip.y), "Tip");  // the child is hit where it is drawn
    }
    // Scaled to nothing along one axis: nothing to draw a touch on.
    bar.setLocalRotation(Quat::identity());
    bar.setLocalScale({0, 1, 1});
    // The bar's centre stays at this point whatever its scale, so a hit would be found here if
    // there were one.
    EXPECT_EQ(hit(640, 360), "none");
}
