// The joystick kit, held buttons, the virtual-input layer, several pointers
// at once and the widget driver's presses.
#include <gmock/gmock.h>

#include "platform/Log.h"
#include "platform/input/Joystick.h"
#include "platform/input/PointerInput.h"
#include "platform/input/VirtualInput.h"
#include "platform/input/WidgetDriver.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Canvas.h"
#include "platform/widgets/HoldButton.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/WidgetProbe.h"

using namespace engine;
using json = nlohmann::json;
using testing::ElementsAre;

namespace {
class InputControls : public testing_support::WidgetTest {
protected:
    // A joystick area bottom-left with its knob, a fire button bottom-right,
    // the crocodile's own joystick and fire buttons on a second canvas.
    void SetUp() override {
        WidgetTest::SetUp();
        json fire = {{"type", "HoldButton"},
                     {"fields", {{"onHold", {{{"target", "Probe"}, {"method", "Fire"}}}},
                                 {"onRelease", {{{"target", "Probe"}, {"method", "Stop"}}}}}}};
        spawn(json::array({
            {{"name", "Probe"}, {"components", {{{"type", "WidgetProbe"}}}}},
            canvas("Canvas", json::array({
                widget("JoyStick", {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"anchoredPosition", {200, 200}},
                                    {"sizeDelta", {300, 300}}},
                       json::array({{{"type", "Image"}}}),
                       json::array({widget("Stick", {{"sizeDelta", {100, 100}}},
                                           json::array({{{"type", "Image"}},
                                                        {{"type", "Joystick"}, {"fields", {{"movementRange", 100}}}}}))})),
                widget("Fire", {{"anchorMin", {1, 0}}, {"anchorMax", {1, 0}}, {"anchoredPosition", {-150, 150}},
                                {"sizeDelta", {120, 120}}},
                       json::array({{{"type", "Image"}}, fire})),
                widget("Other", {{"anchorMin", {1, 0}}, {"anchorMax", {1, 0}}, {"anchoredPosition", {-150, 400}},
                                 {"sizeDelta", {120, 120}}},
                       json::array({{{"type", "Image"}}, {{"type", "Button"}}})),
            })),
            canvas("CrocControls", json::array({
                widget("Pad", {{"anchorMin", {0.5, 1}}, {"anchorMax", {0.5, 1}}, {"anchoredPosition", {0, -150}}},
                       json::array({{{"type", "Image"}},
                                    {{"type", "Joystick"}, {"fields", {{"layer", 1}, {"movementRange", 50}}}}})),
                widget("Gun", {{"anchorMin", {0.5, 0.5}}, {"anchorMax", {0.5, 0.5}}, {"anchoredPosition", {-100, 0}}},
                       json::array({{{"type", "Image"}}, {{"type", "HoldButton"}, {"fields", {{"virtualButton", "FireBullets"}}}}})),
                widget("Missile", {{"anchorMin", {0.5, 0.5}}, {"anchorMax", {0.5, 0.5}}, {"anchoredPosition", {100, 0}}},
                       json::array({{{"type", "Image"}}, {{"type", "HoldButton"}, {"fields", {{"virtualButton", "FireMissile"}}}}})),
            })),
        }));
        stick = eng().find("Canvas/JoyStick/Stick")->getComponent<Joystick>();
        fireButton = eng().find("Canvas/Fire")->getComponent<HoldButton>();
    }
    std::vector<std::string>& calls() { return probe()->calls; }
    Joystick* stick = nullptr;
    HoldButton* fireButton = nullptr;
    WidgetDriver drive() { return WidgetDriver(eng()); }
};
}  // namespace

TEST_F(InputControls, JoystickAxesFollowTheFingerWithinItsRadius) {
    struct Case {
        Vec2 drag;   // asked axes
        Vec2 axes;   // read back
    };
    const Case cases[] = {
        {{1, 0}, {1, 0}}, {{0, -1}, {0, -1}}, {{0.5f, 0.7f}, {0.5f, 0.7f}},
        {{3, 4}, {0.6f, 0.8f}},  // beyond the radius: on the rim, same direction
        {{0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(drive().dragJoystick("Canvas/JoyStick/Stick", c.drag));
        EXPECT_NEAR(Input::axis("Horizontal"), c.axes.x, 1e-4);
        EXPECT_NEAR(Input::axis("Vertical"), c.axes.y, 1e-4);
        EXPECT_NEAR(stick->axis("Horizontal"), c.axes.x, 1e-4);
        EXPECT_NEAR(stick->vertical(), c.axes.y, 1e-4);
        // The knob is where the axes say: range 100 units from its rest point.
        Vec2 knob = stick->getComponent<RectTransform>()->screenPosition() - stick->centreOnScreen();
        EXPECT_NEAR(knob.x, c.axes.x * 100, 1e-2);
        EXPECT_NEAR(knob.y, c.axes.y * 100, 1e-2);
    }
    EXPECT_FLOAT_EQ(VirtualInput::axis("Horizontal"), 0);  // the crocodile's layer is apart
}

TEST_F(InputControls, JoystickReturnsToTheCentreOnEveryKindOfRelease) {
    Vec2 rest = stick->centreOnScreen();
    const std::pair<const char*, std::function<void()>> releases[] = {
        {"finger lifted", [&] { drive().release(); }},
        {"empty pointer event from code", [&] { stick->OnPointerUp(PointerEvent{}); }},
        {"pointers cancelled", [&] { PointerInput::cancelAll(); frames(1); }},
        {"joystick object hidden", [&] { eng().find("Canvas/JoyStick")->setActive(false); }},
    };
    for (auto& [what, release] : releases) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(drive().dragJoystick("Canvas/JoyStick/Stick", {0.8f, -0.6f}));
        ASSERT_TRUE(stick->held());
        release();
        EXPECT_FALSE(stick->held());
        EXPECT_EQ(Input::axis("Horizontal"), 0);
        EXPECT_EQ(Input::axis("Vertical"), 0);
        EXPECT_NEAR(stick->getComponent<RectTransform>()->screenPosition().x, rest.x, 1e-3);
        drive().findAny("Canvas/JoyStick")->setActive(true);
        if (PointerInput::isDown(0)) drive().release();  // the finger itself may still be down
    }
    // After a release from code the finger that is still down drives it no more.
    ASSERT_TRUE(drive().dragJoystick("Canvas/JoyStick/Stick", {1, 0}));
    stick->OnPointerUp(PointerEvent{});
    drive().moveTo(rest + Vec2{0, 90});
    EXPECT_EQ(Input::axis("Vertical"), 0);
}

TEST_F(InputControls, TheDeadZoneReadsShortPushesAsNoneAndSpreadsTheRestOverTheRange) {
    Joystick::setDeadZone(0.2f);
    struct Case {
        float push, reads;
    };
    const Case cases[] = {{0.1f, 0}, {0.2f, 0}, {0.6f, 0.5f}, {1, 1}};
    for (const Case& c : cases) {
        ASSERT_TRUE(drive().dragJoystick("Canvas/JoyStick/Stick", {c.push, 0}));
        EXPECT_NEAR(Input::axis("Horizontal"), c.reads, 1e-4) << "pushed " << c.push;
        drive().release();
    }
    Joystick::setDeadZone(0);
}

TEST_F(InputControls, AFloatingJoystickComesToTheThumbAndGoesBackWhenItLifts) {
    const Vec2 home = stick->centreOnScreen();
    const Vec2 landed = home + Vec2{30, -20};
    struct Case {
        bool floating;
        float readsAtLanding;  // the horizontal axis where the thumb lands
    };
    for (const Case& c : {Case{false, 0.3f}, Case{true, 0}}) {
        SCOPED_TRACE(c.floating ? "floating" : "fixed");
        Joystick::setFloating(c.floating);
        PointerInput::down(0, landed);
        frames(1);
        EXPECT_NEAR(Input::axis("Horizontal"), c.readsAtLanding, 1e-4);
        PointerInput::move(0, landed + Vec2{50, 0});
        frames(1);
        EXPECT_NEAR(Input::axis("Horizontal"), c.readsAtLanding + 0.5f, 1e-4);
        PointerInput::up(0);
        frames(1);
        EXPECT_EQ(Input::axis("Horizontal"), 0);
        EXPECT_NEAR(stick->centreOnScreen().x, home.x, 1e-3);
        EXPECT_NEAR(stick->centreOnScreen().y, home.y, 1e-3);
    }
    Joystick::setFloating(false);
}

TEST_F(InputControls, HoldButtonCallsTrueOnPressAndFalseOnRelease) {
    bool listened = false;
    fireButton->addListener([&](bool on) { listened = on; });
    ASSERT_TRUE(drive().press("Canvas/Fire"));
    EXPECT_TRUE(fireButton->held());
    EXPECT_TRUE(listened);
    EXPECT_THAT(calls(), ElementsAre("Fire:true"));
    drive().release();
    EXPECT_THAT(calls(), ElementsAre("Fire:true", "Fire:false", "Stop"));
    EXPECT_FALSE(listened);
    // A second finger on a held button neither presses nor releases it again.
    ASSERT_TRUE(drive().press("Canvas/Fire", 0));
    ASSERT_TRUE(drive().hold("Canvas/Fire", 0.5, 1));
    EXPECT_TRUE(fireButton->held());
    drive().release(0);
    EXPECT_THAT(calls(), ElementsAre("Fire:true", "Fire:false", "Stop", "Fire:true", "Fire:false", "Stop"));
}

TEST_F(InputControls, HoldButtonNeverStaysHeld) {
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"finger slides off", [&] { drive().moveTo({640, 360}); }},
        {"object hidden", [&] { eng().find("Canvas/Fire")->setActive(false); }},
        {"whole canvas hidden", [&] { eng().find("Canvas")->setActive(false); }},
        {"canvas component disabled", [&] { eng().find("Canvas")->getComponent<Canvas>()->setEnabled(false); frames(1); }},
        {"component disabled", [&] { fireButton->setEnabled(false); }},
        {"picture disabled", [&] { eng().find("Canvas/Fire")->getComponent<Image>()->setEnabled(false); frames(1); }},
        {"made non-interactable", [&] { fireButton->interactable = false; frames(1); }},
        {"pointers cancelled", [&] { PointerInput::cancelAll(); frames(1); }},
        {"application paused", [&] { eng().setApplicationPaused(true); eng().setApplicationPaused(false); }},
    };
    for (auto& [what, way] : ways) {
        SCOPED_TRACE(what);
        calls().clear();
        ASSERT_TRUE(drive().press("Canvas/Fire"));
        way();
        EXPECT_FALSE(fireButton->held());
        EXPECT_THAT(calls(), ElementsAre("Fire:true", "Fire:false", "Stop"));
        // Put it back and let the finger go: no second release.
        drive().findAny("Canvas")->setActive(true);
        drive().findAny("Canvas")->getComponent<Canvas>()->setEnabled(true);
        drive().findAny("Canvas/Fire")->setActive(true);
        fireButton->setEnabled(true);
        fireButton->interactable = true;
        eng().find("Canvas/Fire")->getComponent<Image>()->setEnabled(true);
        if (PointerInput::isDown(0)) drive().release();
        frames(1);
        EXPECT_EQ(calls().size(), 3u);
    }
    // Destroyed while held: its handlers still hear the release.
    calls().clear();
    ASSERT_TRUE(drive().press("Canvas/Fire"));
    eng().destroy(eng().find("Canvas/Fire"));
    frames(2);
    EXPECT_THAT(calls(), ElementsAre("Fire:true", "Fire:false", "Stop"));
    EXPECT_FALSE(PointerInput::isDown(0) && PointerInput::owner(0));
}

TEST_F(InputControls, ReleasingAButtonWhoseTargetIsGoneIsQuiet) {
    // As when a level is torn down while the fire button is held: the form it
    // drove goes first, the button's release finds nothing to let go of.
    ASSERT_TRUE(drive().press("Canvas/Fire"));
    LogCapture log;
    eng().destroy(eng().find("Probe"));
    frames(1);
    drive().release();
    EXPECT_FALSE(fireButton->held());
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
    // Pressing it with its target gone is still a fault of the scene and says so.
    ASSERT_TRUE(drive().press("Canvas/Fire"));
    EXPECT_TRUE(log.contains("hold button 'Fire': the target of 'Fire' is missing"));
}

TEST_F(InputControls, VirtualButtonsAreHeldInEveryFrameTheyAreDown) {
    ASSERT_TRUE(drive().press("CrocControls/Gun"));
    EXPECT_TRUE(VirtualInput::button("FireBullets"));
    EXPECT_TRUE(VirtualInput::buttonDown("FireBullets"));
    EXPECT_FALSE(VirtualInput::button("FireMissile"));
    frames(3);
    EXPECT_TRUE(VirtualInput::button("FireBullets"));
    EXPECT_FALSE(VirtualInput::buttonDown("FireBullets"));
    drive().release();
    EXPECT_FALSE(VirtualInput::button("FireBullets"));
    EXPECT_TRUE(VirtualInput::buttonUp("FireBullets"));
    // A tap inside one frame still counts as held in that frame, and only that one.
    ASSERT_TRUE(drive().click("CrocControls/Missile"));
    EXPECT_TRUE(VirtualInput::button("FireMissile"));
    frames(1);
    EXPECT_FALSE(VirtualInput::button("FireMissile"));
    // The crocodile's pad writes the virtual layer only.
    ASSERT_TRUE(drive().dragJoystick("CrocControls/Pad", {0, 1}, 3));
    EXPECT_FLOAT_EQ(VirtualInput::axis("Vertical"), 1);
    EXPECT_FLOAT_EQ(Input::axis("Vertical"), 0);
}

TEST_F(InputControls, SeveralPointersAtOnceEachKeepTheirWidget) {
    ASSERT_TRUE(drive().dragJoystick("Canvas/JoyStick/Stick", {0, 1}, 0));
    ASSERT_TRUE(drive().press("Canvas/Fire", 1));
    EXPECT_EQ(PointerInput::pressedCount(), 2);
    EXPECT_EQ(PointerInput::owner(0), stick);
    EXPECT_EQ(PointerInput::owner(1), fireButton);
    // The thumb keeps steering while the other finger holds fire.
    ASSERT_TRUE(drive().dragJoystick("Canvas/JoyStick/Stick", {-1, 0}, 0));
    EXPECT_FLOAT_EQ(Input::axis("Horizontal"), -1);
    EXPECT_TRUE(fireButton->held());
    // Lifting the fire finger leaves the joystick alone, and the other way round.
    drive().release(1);
    EXPECT_THAT(calls(), ElementsAre("Fire:true", "Fire:false", "Stop"));
    EXPECT_FLOAT_EQ(Input::axis("Horizontal"), -1);
    drive().release(0);
    EXPECT_FLOAT_EQ(Input::axis("Horizontal"), 0);
}

TEST_F(InputControls, TheFirstWidgetPressedOwnsTheDragAndOthersGetNothing) {
    auto* other = eng().find("Canvas/Other")->getComponent<Button>();
    int clicks = 0;
    other->addListener([&] { ++clicks; });
    // Press on the joystick, slide over the button, lift there: no click, the joystick had it all.
    Vec2 button = drive().centreOf(other->gameObject());
    ASSERT_TRUE(drive().press("Canvas/JoyStick/Stick"));
    drive().moveTo(button);
    EXPECT_EQ(PointerInput::owner(0), stick);
    EXPECT_FLOAT_EQ(stick->horizontal() * stick->horizontal() + stick->vertical() * stick->vertical(), 1);
    drive().release();
    EXPECT_EQ(clicks, 0);
    // A second finger on the held joystick does not take it over.
    ASSERT_TRUE(drive().dragJoystick("Canvas/JoyStick/Stick", {1, 0}, 0));
    PointerInput::down(1, stick->centreOnScreen() + Vec2{0, -50});
    frames(1);
    EXPECT_FLOAT_EQ(Input::axis("Horizontal"), 1);
    EXPECT_FLOAT_EQ(Input::axis("Vertical"), 0);
}

TEST_F(InputControls, JoystickWithASeparateKnobCountsCanvasUnitsOnAScaledScreen) {
    Screen::setSize(2560, 1440);  // two pixels per canvas unit
    spawn(json::array({canvas("Kit", json::array({widget(
        "Area", {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"pivot", {0, 0}}, {"sizeDelta", {400, 400}}},
        json::array({{{"type", "Image"}}, {{"type", "Joystick"}, {"fields", {{"handle", "./Knob"}, {"horizontalAxis", "Steer"}}}}}),
        json::array({widget("Knob", {{"sizeDelta", {80, 80}}}, json::array({{{"type", "Image"}, {"fields", {{"raycastTarget", false}}}}}))}))}),
                             {{"sortingOrder", 9}})}));
    auto* j = eng().find("Kit/Area")->getComponent<Joystick>();
    auto* knob = eng().find("Kit/Area/Knob")->getComponent<RectTransform>();
    Vec2 centre = j->centreOnScreen();
    EXPECT_FLOAT_EQ(centre.x, 400);  // the knob rests in the middle of the 800-pixel area
    PointerInput::down(0, centre + Vec2{50, -100});  // 25 and -50 canvas units
    frames(1);
    EXPECT_NEAR(j->axis("Steer"), 0.25f, 1e-5);
    EXPECT_NEAR(Input::axis("Steer"), 0.25f, 1e-5);
    EXPECT_NEAR(j->vertical(), -0.5f, 1e-5);
    EXPECT_NEAR(knob->anchoredPosition.x, 25, 1e-4);
    EXPECT_NEAR(j->getComponent<RectTransform>()->screenPosition().x, 0, 1e-4);  // the area stays put
    PointerInput::up(0);
    frames(1);
    EXPECT_EQ(knob->anchoredPosition, Vec2(0, 0));
    EXPECT_EQ(Input::axis("Steer"), 0);
}
