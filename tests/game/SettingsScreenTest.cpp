// The settings screen on the shipped scenes: reached from the main menu and
// from the pause dialog and back there, its controls changing what is
// stored and applied, the keys chosen by pressing them.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <stb_image.h>

#include "GameTestSupport.h"
#include "frontend/SettingsScreen.h"
#include "platform/Application.h"
#include "platform/PlayerSettings.h"
#include "platform/audio/AudioListener.h"
#include "platform/input/Joystick.h"
#include "platform/render/PictureStyles.h"
#include "platform/render/Renderer.h"
#include "platform/input/WidgetDriver.h"
#include "platform/widgets/Text.h"
#include "platform/window/KeyboardControls.h"

using namespace engine;
using game_tests::GameTest;

namespace {

class SettingsScreenTest : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        Application::resetForTests();
        KeyboardControls::resetForTests();
        file = data.path() + "/settings.json";
        PlayerSettings::open(file);
    }
    void TearDown() override {
        PlayerSettings{}.apply();
        PlayerSettings::resetForTests();
        KeyboardControls::resetForTests();
        Application::resetForTests();
        GameTest::TearDown();
    }

public:
    void openMenu() {
        makeAdManager();
        ASSERT_TRUE(eng().scenes().openScene("MainMenu"));
        frames(1);
    }
    void openPause() {
        openGamePlay();
        frames(2);
        ASSERT_TRUE(drive().click("Canvas1/PauseButton"));
        ASSERT_TRUE(shown("Canvas1/PauseDialouge"));
    }

protected:
    WidgetDriver drive() { return WidgetDriver(eng()); }
    void click(const std::string& path, int times = 1) {
        for (int i = 0; i < times; ++i) {
            DriveResult r = drive().click(path);
            ASSERT_TRUE(r) << r.error;
        }
    }
    // A key pressed and let go, as the window host gives it.
    void tap(const std::string& key) {
        keys.keyDown(key);
        frames(1);
        keys.keyUp(key);
        frames(1);
    }
    std::string textOf(const std::string& path) { return obj(path)->getComponent<Text>()->text; }

    testing_support::TempDir data;
    std::string file;
    KeyboardControls keys;
};

struct Opener {
    const char* name;
    void (SettingsScreenTest::*open)();
    const char* button;   // the Settings button
    const char* behind;   // a button of the screen it was opened from
};
void PrintTo(const Opener& o, std::ostream* os) { *os << o.name; }

class SettingsScreenReached : public SettingsScreenTest, public testing::WithParamInterface<Opener> {};

TEST_P(SettingsScreenReached, OpensOverTheScreenAndGoesBackToIt) {
    const Opener& o = GetParam();
    (this->*o.open)();
    ASSERT_FALSE(shown("Settings/Page"));
    click(o.button);
    EXPECT_TRUE(shown("Settings/Page"));
    EXPECT_FALSE(drive().canPress(o.behind)) << "the screen lies over the one it came from";
    // Back by touch.
    click("Settings/Page/BackButton");
    EXPECT_FALSE(shown("Settings/Page"));
    EXPECT_TRUE(drive().canPress(o.behind));
    // And by the keys (a phone's back button, a pad's B): Escape goes back
    // from the keys page to the settings and from there to where it came from.
    click(o.button);
    click("Settings/Page/KeysButton");
    EXPECT_TRUE(shown("Settings/KeysPage"));
    tap("Escape");
    EXPECT_TRUE(shown("Settings/Page"));
    tap("Escape");
    EXPECT_FALSE(shown("Settings/Page"));
    EXPECT_FALSE(shown("Settings/KeysPage"));
    EXPECT_TRUE(drive().canPress(o.behind));
}

INSTANTIATE_TEST_SUITE_P(Cases, SettingsScreenReached,
                         testing::Values(Opener{"MainMenu", &SettingsScreenTest::openMenu, "Menu/SettingsButton",
                                                "Menu/PlayButton"},
                                         Opener{"PauseDialog", &SettingsScreenTest::openPause,
                                                "Canvas1/PauseDialouge/SettingsButton",
                                                "Canvas1/PauseDialouge/ResumeButton"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Control {
    const char* name;
    const char* button;  // under Settings/Page
    int presses;
    const char* shows;   // the text beside it or on it, under Settings/Page
    const char* value;
    std::function<void(const PlayerSettings&)> stored;
};
void PrintTo(const Control& c, std::ostream* os) { *os << c.name; }

class SettingsScreenControls : public SettingsScreenTest, public testing::WithParamInterface<Control> {};

TEST_P(SettingsScreenControls, ChangeWhatIsStoredAndShowIt) {
    const Control& c = GetParam();
    openMenu();
    click("Menu/SettingsButton");
    click("Settings/Page/" + std::string(c.button), c.presses);
    EXPECT_EQ(textOf("Settings/Page/" + std::string(c.shows)), c.value);
    // Saved at once, and in effect in the running game.
    c.stored(PlayerSettings::load(file));
    EXPECT_EQ(PlayerSettings::load(file), PlayerSettings::current());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsScreenControls,
    testing::Values(
        Control{"MasterDown", "MasterDown", 3, "MasterValue", "70 %",
                [](const PlayerSettings& s) {
                    EXPECT_FLOAT_EQ(s.masterVolume, 0.7f);
                    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.7f);
                }},
        Control{"MusicOff", "MusicDown", 12, "MusicValue", "0 %",
                [](const PlayerSettings& s) {
                    EXPECT_FLOAT_EQ(s.musicVolume, 0);
                    EXPECT_FLOAT_EQ(AudioListener::busVolume(AudioBus::Music), 0);
                    EXPECT_FLOAT_EQ(AudioListener::busVolume(AudioBus::Effects), 1);
                }},
        Control{"EffectsUpStaysAtFull", "EffectsUp", 2, "EffectsValue", "100 %",
                [](const PlayerSettings& s) { EXPECT_FLOAT_EQ(s.effectsVolume, 1); }},
        Control{"DeadZoneUp", "DeadZoneUp", 2, "DeadZoneValue", "10 %",
                [](const PlayerSettings& s) {
                    EXPECT_FLOAT_EQ(s.joystickDeadZone, 0.1f);
                    EXPECT_FLOAT_EQ(Joystick::deadZone(), 0.1f);
                }},
        Control{"Floating", "FloatingChoice", 1, "FloatingChoice/Label", "On",
                [](const PlayerSettings& s) {
                    EXPECT_TRUE(s.joystickFloating);
                    EXPECT_TRUE(Joystick::floating());
                }},
        Control{"Unlimited", "FrameRateChoice", 1, "FrameRateChoice/Label", "Unlimited",
                [](const PlayerSettings& s) {
                    EXPECT_EQ(s.frameRateCap, 0);
                    EXPECT_EQ(Application::pacedFrameRate(), 0);
                }},
        Control{"ThirtyFps", "FrameRateChoice", 2, "FrameRateChoice/Label", "30 fps",
                [](const PlayerSettings& s) {
                    EXPECT_EQ(s.frameRateCap, 30);
                    EXPECT_EQ(Application::pacedFrameRate(), 30);
                }},
        Control{"LowQuality", "QualityChoice", 1, "QualityChoice/Label", "Low",
                [](const PlayerSettings& s) {
                    EXPECT_FALSE(s.highQuality());
                    EXPECT_FALSE(Renderer::instance()->quality().shadows);
                    EXPECT_FLOAT_EQ(Renderer::instance()->quality().resolutionScale, 0.75f);
                }},
        Control{"NoShadows", "ShadowsChoice", 1, "QualityChoice/Label", "Custom",
                [](const PlayerSettings& s) {
                    EXPECT_FALSE(s.shadows);
                    EXPECT_FLOAT_EQ(s.resolutionScale, 1);
                    EXPECT_FALSE(Renderer::instance()->quality().shadows);
                }},
        Control{"ColourBlindPalette", "PaletteChoice", 1, "PaletteChoice/Label", "On",
                [](const PlayerSettings& s) {
                    EXPECT_TRUE(s.colourBlindPalette);
                    EXPECT_TRUE(PictureStyles::colourBlind());
                }},
        Control{"HalfResolution", "ResolutionChoice", 2, "ResolutionChoice/Label", "50 %",
                [](const PlayerSettings& s) {
                    EXPECT_FLOAT_EQ(s.resolutionScale, 0.5f);
                    EXPECT_FLOAT_EQ(Renderer::instance()->quality().resolutionScale, 0.5f);
                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsScreenTest, TheKeysAndAPadWorkTheScreenThroughTheMenuHighlight) {
    openMenu();
    click("Menu/SettingsButton");
    // The first move lands on the screen's first button (the master volume's
    // minus), the next ones move along the row; Return presses.
    tap("Down");
    EXPECT_EQ(KeyboardControls::highlighted(), obj("Settings/Page/MasterDown"));
    tap("Return");
    EXPECT_FLOAT_EQ(PlayerSettings::load(file).masterVolume, 0.9f);
    tap("Right");
    EXPECT_EQ(KeyboardControls::highlighted(), obj("Settings/Page/MasterUp"));
    tap("Return");
    EXPECT_FLOAT_EQ(PlayerSettings::load(file).masterVolume, 1);
    // Nothing under the screen is reached while it is open.
    for (int i = 0; i < 12; ++i) {
        tap(i % 2 ? "Down" : "Right");
        GameObject* at = KeyboardControls::highlighted();
        ASSERT_NE(at, nullptr);
        EXPECT_EQ(at->transform().root()->gameObject().name(), "Settings");
    }
}

TEST_F(SettingsScreenTest, KeysAreChosenByPressingThemAndReset) {
    openMenu();
    click("Menu/SettingsButton");
    click("Settings/Page/KeysButton");
    const std::string page = "Settings/KeysPage/";
    EXPECT_EQ(textOf(page + "Key0/Label"), "Space");
    // Fire gets F.
    click(page + "Key0");
    EXPECT_EQ(textOf(page + "Hint"), "Press the key for Fire (Escape keeps Space)");
    tap("F");
    EXPECT_EQ(textOf(page + "Key0/Label"), "F");
    EXPECT_EQ(PlayerSettings::load(file).keys, (std::map<std::string, std::string>{{"Space", "F"}}));
    EXPECT_EQ(KeyboardControls::controlKeyOf("F"), "SPACE");
    // The stomp takes F: fire gets the stomp's old key.
    click(page + "Key1");
    tap("F");
    EXPECT_EQ(textOf(page + "Key1/Label"), "F");
    EXPECT_EQ(textOf(page + "Key0/Label"), "1");
    EXPECT_EQ(PlayerSettings::load(file).keys, (std::map<std::string, std::string>{{"1", "F"}, {"Space", "1"}}));
    // Escape keeps the key, a movement key cannot be chosen.
    click(page + "Key2");
    tap("Escape");
    EXPECT_EQ(textOf(page + "Key2/Label"), "2");
    EXPECT_TRUE(shown("Settings/KeysPage"));  // only the wait was given up
    click(page + "Key2");
    tap("W");
    EXPECT_EQ(textOf(page + "Key2/Label"), "2");
    EXPECT_EQ(textOf(page + "Hint"), "W moves or goes back; Skill 2: kick keeps 2");
    // Reset: every control's own key.
    click(page + "ResetButton");
    EXPECT_TRUE(PlayerSettings::load(file).keys.empty());
    EXPECT_EQ(textOf(page + "Key0/Label"), "Space");
    EXPECT_EQ(KeyboardControls::keyFor("1"), "1");
}

// The palette as drawn: the same moment of a fight with the stored setting
// off and on. The health bar (red) comes out vermillion, which tells apart
// from the yellow time bar with any kind of colour blindness.
TEST(ColourBlindPalette, TheStoredSettingRedrawsTheBarsInItsColours) {
    testing_support::TempDir dir;
    auto shoot = [&](const std::string& name, const char* settings) {
        const std::string data = dir.path() + "/" + name;
        std::filesystem::create_directories(data);
        if (settings) std::ofstream(data + "/settings.json") << settings;
        const std::string png = dir.path() + "/" + name + ".png";
        const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY LSAN_OPTIONS=suppressions=" VT_SOURCE_DIR
                                "/scripts/lsan.supp " VT_BINARY_DIR "/voltarine --seed 3 --level 0 --screenshot " +
                                png + " --at 1 --data-dir " + data + " > " + dir.path() + "/" + name + ".txt 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        int w = 0, h = 0, n = 0;
        unsigned char* px = stbi_load(png.c_str(), &w, &h, &n, 3);
        std::array<int, 3> at{};
        EXPECT_NE(px, nullptr) << png;
        if (!px) return at;
        // The middle of the health bar's fill, at the top left of a 1280 x 720 frame.
        const int x = 200, y = 33;
        for (int c = 0; c < 3; ++c) at[static_cast<size_t>(c)] = px[(y * w + x) * 3 + c];
        stbi_image_free(px);
        return at;
    };
    const std::array<int, 3> usual = shoot("usual", nullptr);
    const std::array<int, 3> safe = shoot("safe", R"({"colourBlindPalette": true})");
    // Red: much more red than green. Vermillion: green about half way up, no blue.
    EXPECT_GT(usual[0], 150);
    EXPECT_LT(usual[1], 70);
    EXPECT_GT(safe[0], 150);
    EXPECT_GT(safe[1], usual[1] + 25);
    EXPECT_LT(safe[2], usual[2]);
}

}  // namespace
