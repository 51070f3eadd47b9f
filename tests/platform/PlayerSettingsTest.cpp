// The player's settings file: stored, read back and handed to the engine
// parts; a missing or faulty file; the keys the player chose.
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "TestSupport.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/PlayerSettings.h"
#include "platform/audio/AudioListener.h"
#include "platform/input/Joystick.h"
#include "platform/render/PictureStyles.h"
#include "platform/render/Renderer.h"
#include "platform/widgets/WidgetProbe.h"
#include "platform/window/KeyBinding.h"
#include "platform/window/KeyboardControls.h"

using namespace engine;
using json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

// Carries settings the whole way from file to engine parts: values are changed on a
// PlayerSettings, saved, opened again as the shared current() object, then applied to audio, frame
// pacing, renderer, joystick, keyboard and picture styles. Two parameterised suites hold the
// tables of good values and of faulty files; single tests cover a missing file and remapped keys.
// Because apply() reaches state that outlives a test, the fixture puts it back after each one. The
// helpers in front read the captured log, whole files and the copies set aside.
std::string logText(const LogCapture& log) {
    std::string t;
    for (const LogLine& l : log.lines()) t += l.text + "\n";
    return t;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    // For an empty file this inserts nothing and sets the fail bit of `s`, yet str() still gives
    // "", which the case "Empty" relies on. A file that cannot be opened gives "" as well, so the
    // result does not tell the two apart.
    s << in.rdbuf();
    return s.str();
}

// Files beside `path` whose names begin with its own and ".corrupt-".
std::vector<std::string> movedAside(const std::string& path) {
    std::vector<std::string> out;
    // For a path ending in settings.json the prefix is "settings.json.corrupt-". It is matched at
    // position 0 only, so the settings file itself and settings.json.tmp are not counted.
    const std::string prefix = fs::path(path).filename().string() + ".corrupt-";
    for (auto& e : fs::directory_iterator(fs::path(path).parent_path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
    return out;
}

// Each test gets a folder of its own. `path` names a file in it that does not exist yet, so a test
// that needs one must save or write it first.
class PlayerSettingsTest : public testing_support::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // The chosen keys are static state: a mapping left by an earlier test in the same process
        // would change which control a tap reaches.
        KeyboardControls::resetForTests();
        path = data.path() + "/settings.json";
    }
    void TearDown() override {
        // Applies a default-built object rather than current(), so the parts get the default
        // values whatever the test left in the shared settings.
        PlayerSettings{}.apply();  // the engine parts as they were
        PlayerSettings::resetForTests();
        Application::resetForTests();
        KeyboardControls::resetForTests();
        WidgetTest::TearDown();
    }
    testing_support::TempDir data;
    std::string path;
};

// `change` runs on a default object before it is saved. `check` looks at the engine parts and not
// at the settings, so a value that is stored correctly but never handed on still fails.
struct StoredCase {
    const char* name;
    std::function<void(PlayerSettings&)> change;
    std::function<void()> check;  // on the engine parts, once applied
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StoredCase. Without it a failure would print the bytes of the struct instead of the case's name.
void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }

class PlayerSettingsStored : public PlayerSettingsTest, public testing::WithParamInterface<StoredCase> {};

TEST_P(PlayerSettingsStored, AreReadBackAsWrittenAndReachTheirPart) {
    PlayerSettings s;
    GetParam().change(s);
    std::string err;
    ASSERT_TRUE(s.save(path, &err)) << err;
    // A successful save must leave no temporary file beside the settings.
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    LogCapture log;
    PlayerSettings::open(path);
    // Compares whole objects, not just the changed field. EntriesOfALaterVersion has an empty
    // check(), so for it this comparison carries the test: entries the program does not know must
    // survive the round trip.
    EXPECT_EQ(PlayerSettings::current(), s);
    // A copy set aside here would mean that open() found fault with a file save() had just
    // written.
    EXPECT_TRUE(movedAside(path).empty());
    PlayerSettings::current().apply();
    GetParam().check();
}

// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerSettingsStored,
    testing::Values(
        StoredCase{"Volumes",
                   [](PlayerSettings& s) {
                       // Three different values, so that two volumes swapped on the way to their
                       // buses are noticed.
                       s.masterVolume = 0.5f;
                       s.musicVolume = 0.25f;
                       s.effectsVolume = 0.75f;
                   },
                   [] {
                       EXPECT_FLOAT_EQ(AudioListener::volume(), 0.5f);
                       EXPECT_FLOAT_EQ(AudioListener::busVolume(AudioBus::Music), 0.25f);
                       EXPECT_FLOAT_EQ(AudioListener::busVolume(AudioBus::Effects), 0.75f);
                   }},
        StoredCase{"CapOf30", [](PlayerSettings& s) { s.frameRateCap = 30; },
                   [] {
                       Application::setTargetFrameRate(60);  // the game's own target gives way to the player's cap
                       EXPECT_EQ(Application::pacedFrameRate(), 30);
                   }},
        StoredCase{"Unlimited", [](PlayerSettings& s) { s.frameRateCap = 0; },
                   [] {
                       // Zero means unlimited, not unset: the game asks for 60 after the settings
                       // were applied, and the paced rate must still be 0.
                       Application::setTargetFrameRate(60);
                       EXPECT_EQ(Application::pacedFrameRate(), 0);
                   }},
        StoredCase{"LowQuality", [](PlayerSettings& s) { s.setQuality(false); },
                   [] {
                       // The single call setQuality(false) has to reach the renderer as three
                       // values: no shadows, 0.75 resolution and no antialiasing.
                       const RenderQuality& q = Renderer::instance()->quality();
                       EXPECT_FALSE(q.shadows);
                       EXPECT_FLOAT_EQ(q.resolutionScale, 0.75f);
                       EXPECT_EQ(q.antialiasing, 0);
                   }},
        StoredCase{"ShadowsAtHalfResolution",
                   [](PlayerSettings& s) {
                       s.resolutionScale = 0.5f;
                       s.antialiasing = false;
                   },
                   [] {
                       // Fields set one by one leave the others alone: shadows were not touched,
                       // so they must still be on at half resolution.
                       const RenderQuality& q = Renderer::instance()->quality();
                       EXPECT_TRUE(q.shadows);
                       EXPECT_FLOAT_EQ(q.resolutionScale, 0.5f);
                   }},
        StoredCase{"Joystick",
                   [](PlayerSettings& s) {
                       s.joystickDeadZone = 0.15f;
                       s.joystickFloating = true;
                   },
                   [] {
                       EXPECT_FLOAT_EQ(Joystick::deadZone(), 0.15f);
                       EXPECT_TRUE(Joystick::floating());
                   }},
        StoredCase{"Keys", [](PlayerSettings& s) { s.keys = {{"Space", "F"}, {"1", "Q"}}; },
                   [] {
                       // keyFor() goes from a control's own key to the chosen one, controlKeyOf()
                       // from a pressed key back to the control. The lookup ignores case ("q"
                       // finds the choice "Q"), and a key nobody remapped, such as "2", stands for
                       // itself.
                       EXPECT_EQ(KeyboardControls::keyFor("Space"), "F");
                       EXPECT_EQ(KeyboardControls::controlKeyOf("q"), "1");
                       EXPECT_EQ(KeyboardControls::controlKeyOf("Space"), "");  // moved to F
                       EXPECT_EQ(KeyboardControls::controlKeyOf("2"), "2");
                   }},
        StoredCase{"ColourBlindPalette", [](PlayerSettings& s) { s.colourBlindPalette = true; },
                   [] { EXPECT_TRUE(PictureStyles::colourBlind()); }},
        StoredCase{"EntriesOfALaterVersion", [](PlayerSettings& s) { s.unknown = {{"subtitles", true}}; },
                   [] {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerSettingsTest, AMissingFileGivesTheDefaultsAndSaysSo) {
    LogCapture log;
    PlayerSettings::open(path);
    EXPECT_EQ(PlayerSettings::current(), PlayerSettings{});
    EXPECT_TRUE(log.contains("settings: no '" + path + "' yet; using the defaults"));
    // Opening only reads. A file appears with the first commit, not by starting with the defaults.
    EXPECT_FALSE(fs::exists(path));
    // The first change writes it.
    PlayerSettings::current().musicVolume = 0.4f;
    // commit() does two things, checked by the next two lines: it writes to the path given to
    // open(), and it applies the values, so no separate apply() is needed.
    ASSERT_TRUE(PlayerSettings::commit());
    EXPECT_FLOAT_EQ(PlayerSettings::load(path).musicVolume, 0.4f);
    EXPECT_FLOAT_EQ(AudioListener::busVolume(AudioBus::Music), 0.4f);
}

struct BadCase {
    const char* name;
    const char* text;
    const char* fault;      // part of the log line
    float musicVolume;      // what is read (kept when good, else the default 1)
    int frameRateCap;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class PlayerSettingsBadFile : public PlayerSettingsTest, public testing::WithParamInterface<BadCase> {};

TEST_P(PlayerSettingsBadFile, GivesDefaultsForWhatIsWrongKeepsTheRestAndMovesTheFileAside) {
    const BadCase& c = GetParam();
    { std::ofstream(path) << c.text; }
    LogCapture log;
    // load() does more than read: on a fault it also moves the file aside and writes a new one,
    // which is why the checks below look at the folder.
    PlayerSettings s = PlayerSettings::load(path);
    EXPECT_FLOAT_EQ(s.musicVolume, c.musicVolume);
    EXPECT_EQ(s.frameRateCap, c.frameRateCap);
    // Holds in every case, also where the file says 2: a value out of range must not get through.
    EXPECT_FLOAT_EQ(s.masterVolume, 1);
    // The log names the file and what was wrong.
    const std::string said = logText(log);
    EXPECT_NE(said.find("settings: '" + path + "': "), std::string::npos) << said;
    EXPECT_NE(said.find(c.fault), std::string::npos) << said;
    // Nothing is lost: the player's file is kept aside as it was, and the
    // new one holds what was good in it.
    std::vector<std::string> aside = movedAside(path);
    // Fatal on a mismatch, because aside[0] is read next.
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readFile(aside[0]), c.text);
    EXPECT_NE(said.find("moved to '" + aside[0] + "'"), std::string::npos) << said;
    // This second load reads the rewritten file. It must give the same settings and find nothing
    // more to complain about, or another copy would be set aside.
    EXPECT_EQ(PlayerSettings::load(path), s);
    EXPECT_EQ(movedAside(path).size(), 1u);  // the new file is sound
}

// The first three faults spoil the whole file, so even the readable 0.5 of NotJson is dropped and
// both values are defaults. The others cost only the entry at fault: CapNotOffered falls back to
// 60 but keeps volume 0.5. In OneKeyForTwoControls "F" and "f" count as the same key, and the
// later entry is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayerSettingsBadFile,
    testing::Values(BadCase{"NotJson", "{\"musicVolume\": 0.5,", "it is not valid JSON", 1, 60},
                    BadCase{"Empty", "", "it is empty", 1, 60},
                    BadCase{"NotAnObject", "[0.5]", "expected an object of settings, found array", 1, 60},
                    BadCase{"VolumeOutOfRange", R"({"masterVolume": 2, "musicVolume": 0.5, "frameRateCap": 30})",
                            "'masterVolume' must be from 0 to 1, found 2", 0.5f, 30},
                    BadCase{"WrongType", R"({"musicVolume": "loud", "frameRateCap": 0})",
                            "'musicVolume' must be a number, found string", 1, 0},
                    BadCase{"CapNotOffered", R"({"musicVolume": 0.5, "frameRateCap": 45})",
                            "'frameRateCap' must be 30, 60 or 0 (unlimited), found 45", 0.5f, 60},
                    BadCase{"ReservedKey", R"({"musicVolume": 0.5, "keys": {"Space": "W"}})",
                            "'keys' entry 'Space': the movement keys, Escape and Return cannot be chosen", 0.5f, 60},
                    BadCase{"OneKeyForTwoControls", R"({"musicVolume": 0.5, "keys": {"1": "F", "2": "f"}})",
                            "'f' is already chosen for another control", 0.5f, 60}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayerSettingsTest, ChosenKeysPressTheirControlsAndAreShownOnThem) {
    // The probe records the name of each method called on it, so "Ping" stands for a press of Kick
    // and "Stop" for a press of Slam.
    json ping = {{"onClick", {{{"target", "Probe"}, {"method", "Ping"}}}}};
    json stop = {{"onClick", {{{"target", "Probe"}, {"method", "Stop"}}}}};
    spawn(json::array({
        {{"name", "Probe"}, {"components", {{{"type", "WidgetProbe"}}}}},
        canvas("C", json::array({widget("Kick", {{"sizeDelta", {80, 80}}, {"anchoredPosition", {-200, 0}}},
                                        {{{"type", "Image"}}, {{"type", "Button"}, {"fields", ping}},
                                         {{"type", "KeyBinding"}, {"fields", {{"key", "1"}}}}}),
                                 widget("Slam", {{"sizeDelta", {80, 80}}, {"anchoredPosition", {200, 0}}},
                                        {{{"type", "Image"}}, {{"type", "Button"}, {"fields", stop}},
                                         {{"type", "KeyBinding"}, {"fields", {{"key", "4"}}}}})})),
    }));
    KeyboardControls keys;
    auto tap = [&](const char* k) {
        keys.keyDown(k);
        // Press and release are each followed by a frame, so the engine sees them apart.
        frames(1);
        keys.keyUp(k);
        frames(1);
    };
    // The player moves the kick to Q and the slam to 1.
    PlayerSettings::current().keys = {{"1", "Q"}, {"4", "1"}};
    PlayerSettings::commit();
    tap("q");
    // "1" is now both Kick's own key and the key chosen for Slam. The choice must win: the tap
    // reaches Slam and does not press Kick too.
    tap("1");
    tap("4");  // the slam's own key stands for nothing now
    EXPECT_EQ(probe()->calls, (std::vector<std::string>{"Ping", "Stop"}));
    EXPECT_EQ(eng().find("C/Kick")->getComponent<KeyBinding>()->shownName(), "Q");

    // A settings screen waits for the next key; Escape gives up.
    std::vector<std::string> taken;
    // A capture takes one key and is then over, so it is asked for again before Escape below.
    // Giving up is reported as an empty string.
    KeyboardControls::captureNextKey([&](const std::string& k) { taken.push_back(k); });
    EXPECT_TRUE(KeyboardControls::capturingKey());
    tap("q");  // taken, not pressed
    KeyboardControls::captureNextKey([&](const std::string& k) { taken.push_back(k); });
    tap("Escape");
    EXPECT_EQ(taken, (std::vector<std::string>{"q", ""}));
    // "q" would normally press Kick. The count is still the 2 from before, so a captured key does
    // not reach its control as well.
    EXPECT_EQ(probe()->calls.size(), 2u);

    // Reset: every control's own key again.
    PlayerSettings::current().keys.clear();
    // With the map empty, "4" presses Slam again and Kick's label goes back from "Q" to "1".
    PlayerSettings::commit();
    tap("4");
    EXPECT_EQ(probe()->calls.back(), "Stop");
    EXPECT_EQ(eng().find("C/Kick")->getComponent<KeyBinding>()->shownName(), "1");
}

}  // namespace
