// Keys and pads press the on-screen controls they stand for, through the pointer path.
#include "platform/input/Joystick.h"
#include "platform/render/Renderer.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/WidgetProbe.h"
#include "platform/window/KeyBinding.h"
#include "platform/window/KeyboardControls.h"

using namespace engine;
using json = nlohmann::json;

namespace {
// Spawns a canvas with a working button on key 1, a locked one on key 2 and a joystick for the
// movement keys. Tests give key names to keys, run a frame, then look at the calls the probe
// recorded or at the joystick's axes.
class KeyboardControlsTest : public testing_support::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // keyboardUsed() and triggerKey() are static, so what they go by does not belong to the
        // keys member. Without the reset, a key pressed in one test could show the key names from
        // the start in the next.
        KeyboardControls::resetForTests();
        json ping = {{"onClick", {{{"target", "Probe"}, {"method", "Ping"}}}}};
        // Its click would call Stop, so a press that got past the lock would show up as a second
        // entry in the probe's calls.
        json locked = {{"interactable", false}, {"onClick", {{{"target", "Probe"}, {"method", "Stop"}}}}};
        spawn(json::array({
            {{"name", "Probe"}, {"components", {{{"type", "WidgetProbe"}}}}},
            canvas("C", json::array({
                widget("Kick", {{"anchoredPosition", {300, -200}}, {"sizeDelta", {80, 80}}},
                       {{{"type", "Image"}}, {{"type", "Button"}, {"fields", ping}},
                        {{"type", "KeyBinding"}, {"fields", {{"key", "1"}}}}}),
                widget("Slam", {{"anchoredPosition", {400, -200}}, {"sizeDelta", {80, 80}}},
                       {{{"type", "Image"}}, {{"type", "Button"}, {"fields", locked}},
                        {{"type", "KeyBinding"}, {"fields", {{"key", "2"}}}}}),
                widget("Stick", {{"anchoredPosition", {-400, -200}}, {"sizeDelta", {200, 200}}},
                       {{{"type", "Image"}}, {{"type", "Joystick"}, {"fields", {{"movementRange", 60}}}},
                        {{"type", "KeyBinding"}, {"fields", {{"joystick", true}}}}}),
            })),
        }));
    }
    // Looks the joystick up by its path on each call, so it works only while Stick is a child of
    // C.
    Joystick* stick() { return eng().find("C/Stick")->getComponent<Joystick>(); }
    KeyboardControls keys;
};
}  // namespace

TEST_F(KeyboardControlsTest, AKeyClicksItsButtonAndALockedButtonStaysLocked) {
    keys.keyDown("1");
    frames(1);
    EXPECT_TRUE(probe()->calls.empty());  // a press; the click comes with the release
    keys.keyUp("1");
    frames(1);
    EXPECT_EQ(probe()->calls, std::vector<std::string>{"Ping"});
    keys.keyDown("2");
    keys.keyUp("2");
    keys.keyDown("9");  // bound to nothing
    keys.keyUp("9");
    frames(1);
    EXPECT_EQ(probe()->calls, std::vector<std::string>{"Ping"});
    // A hidden control is not pressed by its key.
    eng().find("C/Kick")->setActive(false);
    keys.keyDown("1");
    keys.keyUp("1");
    frames(1);
    // Still the one Ping from the first click.
    EXPECT_EQ(probe()->calls.size(), 1u);
    EXPECT_TRUE(KeyboardControls::keyboardUsed());
}

// A control covered by a dialog takes no key: the press would land on the
// dialog's button that lies there ("Menu" over a skill ends the level).
TEST_F(KeyboardControlsTest, AKeyOfAControlUnderADialogPressesNothing) {
    spawn(json::array({canvas("Dialog",
                              json::array({widget("Menu", {{"anchoredPosition", {300, -200}}, {"sizeDelta", {200, 200}}},
                                                  {{{"type", "Image"}}, {{"type", "Button"}}})}),
                              {{"sortingOrder", 5}})}));
    int menuTaps = 0;
    eng().find("Dialog/Menu")->getComponent<Button>()->addListener([&] { ++menuTaps; });
    keys.keyDown("1");
    keys.keyUp("1");
    frames(1);
    EXPECT_TRUE(probe()->calls.empty());
    EXPECT_EQ(menuTaps, 0);
    eng().find("Dialog")->setActive(false);  // closed: the key works again
    keys.keyDown("1");
    keys.keyUp("1");
    frames(1);
    EXPECT_EQ(probe()->calls, std::vector<std::string>{"Ping"});
}

TEST_F(KeyboardControlsTest, MovementKeysAndTheStickDragTheJoystick) {
    struct Case { std::vector<std::string> held; float h, v; };
    // One over the square root of two: W and D together point to (1, 1), which is cut back to
    // length 1 and leaves 0.7071 on each axis.
    const float d = 0.7071f;
    // The lower case "a" shows that letter case does not matter, and W with S shows that opposite
    // keys cancel out.
    const Case cases[] = {
        {{"W"}, 0, 1}, {{"Down"}, 0, -1}, {{"a"}, -1, 0}, {{"Right"}, 1, 0}, {{"W", "D"}, d, d}, {{"W", "S"}, 0, 0},
    };
    for (const Case& c : cases) {
        for (auto& k : c.held) keys.keyDown(k);
        frames(1);
        EXPECT_NEAR(stick()->horizontal(), c.h, 0.02f) << c.held[0];
        EXPECT_NEAR(stick()->vertical(), c.v, 0.02f) << c.held[0];
        for (auto& k : c.held) keys.keyUp(k);
        frames(1);
        // Exactly zero, not just near it: once the keys are up the joystick is let go and no small
        // drag may remain.
        EXPECT_EQ(stick()->horizontal(), 0) << c.held[0];
        EXPECT_FALSE(stick()->held());
    }
    keys.setStick({0.5f, -0.5f});
    frames(1);
    EXPECT_NEAR(stick()->horizontal(), 0.5f, 0.02f);
    EXPECT_NEAR(stick()->vertical(), -0.5f, 0.02f);
    // The stick was still pushed from the step before, so falling into the dead zone has to
    // release the joystick and not merely leave it alone.
    keys.setStick({0.05f, 0.0f});  // inside the dead zone
    frames(1);
    EXPECT_FALSE(stick()->held());
    // Focus lost lets go of everything held.
    keys.keyDown("D");
    frames(1);
    EXPECT_TRUE(stick()->held());
    // No keyUp was sent for D, so releaseAll() alone has to end the drag.
    keys.releaseAll();
    frames(1);
    EXPECT_FALSE(stick()->held());
}

TEST_F(KeyboardControlsTest, KeyNamesAreShownOnlyOnceAKeyboardWasUsed) {
    Renderer* r = Renderer::instance();
    frames(1);
    // Copied to an int before any key is pressed, as the base to compare with. Once a keyboard was
    // used the key names are drawn too, which adds to the interface draws.
    int before = r->lastFrame().interfaceDraws;
    keys.keyDown("Escape");  // any key counts
    keys.keyUp("Escape");
    frames(1);
    EXPECT_GT(r->lastFrame().interfaceDraws, before);
}

// The key tags of controls under a dialog (or an advert) are not drawn over
// it: the same dialog beside the controls and then over them, the tags of the
// covered controls go.
TEST_F(KeyboardControlsTest, ControlsUnderADialogShowNoKeyOnIt) {
    Renderer* r = Renderer::instance();
    keys.keyDown("Escape");
    keys.keyUp("Escape");
    spawn(json::array({canvas("Dialog",
                              json::array({widget("Panel", {{"anchoredPosition", {-100, 200}}, {"sizeDelta", {200, 120}}},
                                                  {{{"type", "Image"}}})}),
                              {{"sortingOrder", 5}})}));
    frames(1);
    const int beside = r->lastFrame().interfaceDraws;
    auto* panel = eng().find("Dialog/Panel")->getComponent<RectTransform>();
    panel->anchoredPosition = {350, -200};  // over Kick and Slam
    frames(1);
    EXPECT_LT(r->lastFrame().interfaceDraws, beside);
    panel->anchoredPosition = {-100, 200};
    frames(1);
    EXPECT_EQ(r->lastFrame().interfaceDraws, beside);
}

// A control drawn only by its children (a joystick by its knob) shows its tag too.
TEST_F(KeyboardControlsTest, AControlDrawnByItsChildrenShowsItsKey) {
    Renderer* r = Renderer::instance();
    keys.keyDown("Escape");
    keys.keyUp("Escape");
    json knob = widget("Knob", {{"sizeDelta", {80, 80}}}, {{{"type", "Image"}}});
    json pad = widget("Pad", {{"anchoredPosition", {0, 200}}, {"sizeDelta", {200, 200}}},
                      {{{"type", "Joystick"}}, {{"type", "KeyBinding"}, {"fields", {{"joystick", true}, {"label", "WASD"}}}}},
                      json::array({knob}));
    spawn(json::array({canvas("Drive", json::array({pad}))}));
    frames(1);
    const int tagged = r->lastFrame().interfaceDraws;
    eng().find("Drive/Pad")->getComponent<KeyBinding>()->setEnabled(false);
    frames(1);
    EXPECT_LT(r->lastFrame().interfaceDraws, tagged);
}

TEST_F(KeyboardControlsTest, MovementKeysTakeTheTopmostJoystickAndTriggersTheirOwnControls) {
    // A second joystick laid over the first (later in the hierarchy: drawn on
    // top, hit first) is the one the keys move while it is shown.
    spawn(json::array({canvas("D", json::array({
        widget("Over", {{"anchoredPosition", {-400, -200}}, {"sizeDelta", {200, 200}}},
               {{{"type", "Image"}}, {{"type", "Joystick"}, {"fields", {{"movementRange", 60}}}},
                {{"type", "KeyBinding"}, {"fields", {{"joystick", true}}}}}),
        widget("Pedal", {{"anchoredPosition", {500, -200}}, {"sizeDelta", {80, 80}}},
               {{{"type", "Image"}}, {{"type", "Button"}},
                {{"type", "KeyBinding"}, {"fields", {{"key", "RightTrigger"}}}}}),
    }))}));
    Joystick* over = eng().find("D/Over")->getComponent<Joystick>();
    keys.keyDown("D");
    frames(1);
    EXPECT_NEAR(over->horizontal(), 1, 0.02f);
    // The joystick underneath shares the place and the binding but must get nothing.
    EXPECT_EQ(stick()->horizontal(), 0);
    keys.keyUp("D");
    // The answer depends on what is shown. While Pedal is bound to RightTrigger that name comes
    // back for true; after canvas D is hidden the same call falls back to Space.
    EXPECT_EQ(KeyboardControls::triggerKey(true), "RightTrigger");
    EXPECT_EQ(KeyboardControls::triggerKey(false), "Space");
    eng().find("D")->setActive(false);
    frames(1);
    keys.keyDown("D");
    frames(1);
    EXPECT_NEAR(stick()->horizontal(), 1, 0.02f);
    keys.keyUp("D");
    EXPECT_EQ(KeyboardControls::triggerKey(true), "Space");
}

TEST_F(KeyboardControlsTest, MovementKeysFollowAJoystickMovedOnTopOfAnother) {
    spawn(json::array({canvas("D", json::array({
        widget("Over", {{"anchoredPosition", {-400, -200}}, {"sizeDelta", {200, 200}}},
               {{{"type", "Image"}}, {{"type", "Joystick"}, {"fields", {{"movementRange", 60}}}},
                {{"type", "KeyBinding"}, {"fields", {{"joystick", true}}}}}),
    }))}));
    Joystick* over = eng().find("D/Over")->getComponent<Joystick>();
    // Fetched before the move: afterwards the joystick sits under D and the path C/Stick no longer
    // leads to it.
    Joystick* first = stick();
    keys.keyDown("D");
    frames(1);
    EXPECT_NEAR(over->horizontal(), 1, 0.02f);
    // The key is let go and a frame is run before the order changes, so the second press starts a
    // new drag instead of carrying on the one that holds Over.
    keys.keyUp("D");
    frames(1);
    // Moved into the later canvas, after the other: the first one is on top now.
    first->transform().setParent(&eng().find("D")->transform(), false);
    keys.keyDown("D");
    frames(1);
    EXPECT_NEAR(first->horizontal(), 1, 0.02f);
    EXPECT_EQ(over->horizontal(), 0);
    keys.keyUp("D");
}
