// The window loop, run on SDL's offscreen video driver (no display needed):
// settings kept between runs, pause on focus loss, keys through to the
// on-screen controls, closing quits; and the settings file on its own.
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/App.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/PlayerSettings.h"
#include "platform/Store.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSystem.h"
#include "platform/input/Joystick.h"
#include "platform/widgets/HoldButton.h"
#include "platform/harness/FrameHooks.h"
#include "platform/harness/SessionRecord.h"
#include "platform/render/GLBackend.h"
#include "platform/render/Renderer.h"
#include "platform/widgets/RectTransform.h"
#include "platform/widgets/WidgetProbe.h"
#include "platform/window/KeyboardControls.h"
#include "platform/window/WindowHost.h"

using namespace engine;
using json = nlohmann::json;

namespace {

// SDL unloads the GL driver when it quits. Pinning every library loaded by
// then keeps the driver's own process-lifetime allocations attributable to
// it (and so suppressible) in sanitized runs.
void pinLoadedLibraries() {
    // The callback runs once per loaded object and returns 0 to go on; any other value would end
    // the walk before later libraries were pinned.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // The main program reports an empty name and is skipped. RTLD_NOLOAD only finds a
            // library that is already in memory, and RTLD_NODELETE then keeps it mapped whatever
            // is closed later. The returned handle is dropped on purpose, since nothing here ever
            // closes it.
            if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

// Queues the event and returns at once; the host meets it when it next drains SDL's queue. An
// event pushed from a frame callback therefore shows its effect in the callback of the following
// frame, which is why the tests compare entry n+1 with the events of frame n.
void pushWindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
}
// Only the type and the keycode are filled in. The zeroed repeat field makes each push read as a
// fresh press and not as the keyboard's auto-repeat.
void pushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

// A finger on the glass, as SDL reports it: 0..1 of the window from the top left.
void pushFinger(Uint32 type, SDL_FingerID finger, Vec2 screenPoint) {
    SDL_Event e{};
    e.type = type;
    // All fingers share one touch device, so the finger id alone tells them apart.
    e.tfinger.touchId = 7;
    e.tfinger.fingerId = finger;
    e.tfinger.x = screenPoint.x / static_cast<float>(Screen::width());
    // Screen points count up from the bottom and SDL's fractions count down from the top. With a
    // height of 720, a point at y 180 becomes 1 - 0.25 = 0.75.
    e.tfinger.y = 1 - screenPoint.y / static_cast<float>(Screen::height());
    e.tfinger.pressure = 1;
    SDL_PushEvent(&e);
}
// For events that carry nothing but their type, such as the app life-cycle ones and the quit.
void pushApp(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}
void pushQuit() { pushApp(SDL_QUIT); }

// Gives each test a clean keyboard state, the offscreen driver and a data folder of its own. The
// tests follow one pattern: create the host with a frame callback, skip if it is null, run it to
// its end, then check what the callback noted down.
class WindowHostTest : public testing_support::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // This state is reached through static calls and outlives a test, so what an earlier test
        // left in it is cleared here.
        KeyboardControls::resetForTests();
        // SDL reads the variable when its video part starts, so it has to be set before a test
        // creates its host.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);

        opts.dataDir = assets_.path();
    }
    void TearDown() override {
        // The environment belongs to the process; without this, later tests of other fixtures
        // would get the offscreen driver too.
        unsetenv("SDL_VIDEODRIVER");
        WidgetTest::TearDown();
    }
    // GoogleTest builds a new fixture for each test, so what one test sets here does not reach the
    // next.
    AppOptions opts;
};

}  // namespace

TEST_F(WindowHostTest, RunsFramesPausesOnFocusLossTakesKeysAndQuitsOnClose) {
    // Settings of an earlier run: the window opens at their size.
    WindowSettings earlier;
    // 800 x 600 differs from the 1280 x 720 used when no file is there, so finding 800 after the
    // run shows that the file was read.
    earlier.width = 800;
    earlier.height = 600;
    std::string err;
    ASSERT_TRUE(earlier.save(windowSettingsPath(opts), &err)) << err;
    // A click on the button calls Ping on the object named Probe, which notes the call by name in
    // its list; the checks at the end read that list.
    json ping = {{"onClick", {{{"target", "Probe"}, {"method", "Ping"}}}}};
    spawn(json::array({
        {{"name", "Probe"}, {"components", {{{"type", "WidgetProbe"}}}}},
        {{"name", "Cam"}, {"tag", "MainCamera"}, {"components", {{{"type", "Camera"}}}}},
        canvas("C", json::array({widget("Kick", {{"sizeDelta", {80, 80}}},
                                        {{{"type", "Image"}}, {{"type", "Button"}, {"fields", ping}},
                                         {{"type", "KeyBinding"}, {"fields", {{"key", "1"}}}}})})),
    }));

    std::vector<bool> pausedAt;
    std::string backendDuringRun;
    // The callback gets frame numbers from 0. It reads the pause state before it pushes anything,
    // so pausedAt[n] shows what the events up to frame n-1 did.
    auto host = createWindowHost(true, [&](Engine& e, int frame) {
        pausedAt.push_back(e.applicationPaused());
        if (frame == 1) {
            // Has to be read while the window is open: after the run the renderer is back on its
            // null backend.
            backendDuringRun = Renderer::instance()->backend().name();
            pinLoadedLibraries();
        }
        // Lost in frame 2 and regained in frame 4, so the pause is seen in entries 3 and 4 and is
        // gone in entry 5.
        if (frame == 2) pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        if (frame == 4) pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        // Pushed after the focus event of frame 4, so the press meets a game that runs again.
        // Press and release fall in separate frames, and the pair must give a single Ping.
        if (frame == 5) pushKey(SDL_KEYDOWN, SDLK_1);
        if (frame == 6) pushKey(SDL_KEYUP, SDLK_1);
        if (frame == 8) {
            SDL_Event q{};
            q.type = SDL_QUIT;
            SDL_PushEvent(&q);
        }
    });
    // The host is null when no window could be made, so it must be tested before run() is called
    // on it.
    if (!host) GTEST_SKIP() << "SDL's offscreen video driver is not available here";
    EXPECT_EQ(host->run(eng(), opts), 0);

    EXPECT_EQ(backendDuringRun, "OpenGL");
    EXPECT_STREQ(Renderer::instance()->backend().name(), "null");  // GL objects dropped with the window
    ASSERT_EQ(pausedAt.size(), 9u);  // the quit at frame 8 ends the loop after that frame
    EXPECT_FALSE(pausedAt[2]);
    EXPECT_TRUE(pausedAt[3]);
    EXPECT_TRUE(pausedAt[4]);
    EXPECT_FALSE(pausedAt[5]);
    EXPECT_EQ(probe()->calls, std::vector<std::string>{"Ping"});
    EXPECT_TRUE(eng().quitRequested());
    EXPECT_EQ(Screen::width(), 800);
    // Loaded again from disk, to show that the run left the size of the earlier settings in the
    // file.
    WindowSettings after = WindowSettings::load(windowSettingsPath(opts));
    EXPECT_EQ(after.width, 800);
    EXPECT_EQ(after.height, 600);
}

// A run limit ends a window run where game time stands still: behind an
// advert (the application paused) and at time scale 0 (an end screen, a pop-up).
TEST_F(WindowHostTest, SecondsEndAWindowRunBehindAnAdvertAndAtTimeScaleZero) {
    spawn(json::array({{{"name", "Cam"}, {"tag", "MainCamera"}, {"components", {{{"type", "Camera"}}}}}}));
    for (bool paused : {true, false}) {
        SCOPED_TRACE(paused ? "paused" : "time scale 0");
        // The limit is a point on the real-time clock, which keeps counting from one pass to the
        // next, so it is set from the present time. If the first pass ended at 0.31, the second
        // would run to 0.61; a plain 0.3 would already be over.
        opts.seconds = Time::realtimeSinceStartup() + 0.3;
        if (paused) eng().setApplicationPaused(true);
        else Time::setTimeScale(0);
        // Taken after the pause or the zero scale is set. Game time must not move at all from
        // here, so the check after the run compares for exact equality.
        const double gameTime = Time::time();
        auto host = createWindowHost(true, [](Engine&, int frame) {
            if (frame == 1) pinLoadedLibraries();
        });
        if (!host) GTEST_SKIP() << "SDL's offscreen video driver is not available here";
        EXPECT_EQ(host->run(eng(), opts), 0);
        // The small margin allows for rounding in the sum that made the limit.
        EXPECT_GE(Time::realtimeSinceStartup(), opts.seconds - 1e-9);
        EXPECT_EQ(Time::time(), gameTime);
        // Both are put back whichever one was set, so the second pass starts unpaused and later
        // tests find time running at its normal scale.
        eng().setApplicationPaused(false);
        Time::setTimeScale(1);
    }
}

TEST_F(WindowHostTest, AsksTheWindowForOpenGLESWhenTheProgramDrawsWithIt) {
    // The choice is static and is read for the window to come, so it is made before the host is
    // created and put back on both ways out of the test.
    GLBackend::setPreferredApi(GLApi::ES30);
    std::string backendDuringRun;
    auto host = createWindowHost(true, [&](Engine& e, int frame) {
        if (frame == 1) {
            backendDuringRun = Renderer::instance()->backend().name();
            pinLoadedLibraries();
        }
        // One frame after the name was noted, so the run cannot end before the callback has seen
        // the backend.
        if (frame == 2) e.quit();
    });
    if (!host) {
        // GTEST_SKIP returns from the test, so the API must be restored before it.
        GLBackend::setPreferredApi(GLApi::Core33);
        GTEST_SKIP() << "SDL's offscreen video driver is not available here";
    }
    EXPECT_EQ(host->run(eng(), opts), 0);
    GLBackend::setPreferredApi(GLApi::Core33);
    EXPECT_EQ(backendDuringRun, "OpenGL ES");
}

TEST_F(WindowHostTest, APhonesSizeOpensTheWindowAtItAndIsNotKeptAsThePlayersOwn) {
    WindowSettings earlier;
    // The saved size differs from the one asked for below in both width and height, so the checks
    // can tell which of the two was used and which was kept.
    earlier.width = 900;
    earlier.height = 500;
    std::string err;
    ASSERT_TRUE(earlier.save(windowSettingsPath(opts), &err)) << err;
    // A size in the options wins over the saved one for this run only: the screen is 2400 x 1080
    // during it, and the file still says 900 x 500 afterwards.
    opts.width = 2400;
    opts.height = 1080;
    std::pair<int, int> during;
    auto host = createWindowHost(true, [&](Engine& e, int frame) {
        if (frame == 1) {
            // Noted during the run, while the window is open at the size asked for.
            during = {Screen::width(), Screen::height()};
            pinLoadedLibraries();
        }
        if (frame == 2) e.quit();
    });
    if (!host) GTEST_SKIP() << "SDL's offscreen video driver is not available here";
    EXPECT_EQ(host->run(eng(), opts), 0);
    EXPECT_EQ(during, std::make_pair(2400, 1080));
    WindowSettings after = WindowSettings::load(windowSettingsPath(opts));
    EXPECT_EQ(after.width, 900);
    EXPECT_EQ(after.height, 500);
}

TEST_F(WindowHostTest, AGamepadPressesTheKeysOfThePadTableAndLetsGoWhenPulledOut) {
    // SDL's virtual gamepad: the device arrives, is opened and reports its
    // buttons, triggers and stick as a real one does.
    const GamepadKeys programs = KeyboardControls::gamepadKeys();
    // A presses key 1, Start presses P, and the last value is the key both triggers press. B is
    // left out, so pressing it must do nothing.
    KeyboardControls::setGamepadKeys({{{"a", "1"}, {"start", "P"}}, "Space"});
    json ping = {{"onClick", {{{"target", "Probe"}, {"method", "Ping"}}}}};
    json pause = {{"onClick", {{{"target", "Probe"}, {"method", "Stop"}}}}};
    // A held button calls its method twice, with true at the press and false at the release, which
    // the probe notes as Fire:true and Fire:false.
    json fire = {{"onHold", {{{"target", "Probe"}, {"method", "Fire"}}}}};
    // Builds one control bound to one key. The pad reaches it only by way of that key, so a call
    // on the probe proves the whole path from pad button to table to key binding.
    auto control = [](const char* name, float x, const char* kind, const json& fields, const char* key) {
        return widget(name, {{"sizeDelta", {60, 60}}, {"anchoredPosition", {x, 0}}},
                      {{{"type", "Image"}}, {{"type", kind}, {"fields", fields}},
                       {{"type", "KeyBinding"}, {"fields", {{"key", key}}}}});
    };
    spawn(json::array({
        {{"name", "Probe"}, {"components", {{{"type", "WidgetProbe"}}}}},
        canvas("C", json::array({control("Kick", -200, "Button", ping, "1"), control("Pause", 0, "Button", pause, "P"),
                                 control("Fire", 200, "HoldButton", fire, "Space"),
                                 widget("Stick", {{"sizeDelta", {100, 100}}, {"anchoredPosition", {-400, -200}}},
                                        {{{"type", "Image"}},
                                         {{"type", "Joystick"}, {"fields", {{"movementRange", 50}}}},
                                         {{"type", "KeyBinding"}, {"fields", {{"joystick", true}}}}})})),
    }));
    // The pointer is used in each frame of the run, so the scene has to stay alive until the host
    // returns.
    Joystick* stick = eng().find("C/Stick")->getComponent<Joystick>();
    // Filled in by frame 1 and closed in frame 13. The two helpers below use the captured handle,
    // so they may be called only between those frames.
    SDL_Joystick* pad = nullptr;
    int padIndex = -1;
    auto button = [&](SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(pad, b, down ? 1 : 0); };
    auto axis = [&](SDL_GameControllerAxis a, Sint16 v) { SDL_JoystickSetVirtualAxis(pad, a, v); };
    std::vector<Vec2> stickAt;
    // SDL holds back a pad's events from a window without the keyboard's
    // focus, and an offscreen window never has it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    auto host = createWindowHost(true, [&](Engine&, int frame) {
        // Read before this frame's events are pushed, so stickAt[9] shows the push to the right
        // made in frame 8.
        stickAt.push_back({stick->horizontal(), stick->vertical()});
        switch (frame) {
            case 1:
                pinLoadedLibraries();
                // Attached from inside the run, so the host meets the pad as a newly arrived
                // device. It has the full set of controller axes and buttons and no hats.
                padIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                     SDL_CONTROLLER_BUTTON_MAX, 0);
                // Setting a virtual button or axis needs an open joystick handle, so the test
                // keeps its own beside whatever the host opens.
                pad = padIndex >= 0 ? SDL_JoystickOpen(padIndex) : nullptr;
                // A virtual axis spans -32768..32767 and SDL halves it into a
                // trigger's 0..32767: the bottom is a trigger at rest.
                axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
                axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
                break;
            case 2: button(SDL_CONTROLLER_BUTTON_A, true); break;
            case 3: button(SDL_CONTROLLER_BUTTON_A, false); break;
            case 4: button(SDL_CONTROLLER_BUTTON_B, true); break;  // not in the table
            case 5: button(SDL_CONTROLLER_BUTTON_B, false); break;
            // By the halving described in frame 1 this is about (30000 + 32768) / 2 = 31384 of
            // 32767, a trigger pressed nearly to its end.
            case 6: axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 30000); break;
            case 7: axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768); break;
            case 8: axis(SDL_CONTROLLER_AXIS_LEFTX, 32767); break;
            // 2000 of 32767 is about 0.06 of the way, and the check expects exactly 0 for it, not
            // a small value.
            case 9: axis(SDL_CONTROLLER_AXIS_LEFTX, 2000); break;  // within the dead zone: centred
            case 10: button(SDL_CONTROLLER_BUTTON_START, true); break;
            case 11: button(SDL_CONTROLLER_BUTTON_START, false); break;
            case 12:
                // This starts a second hold of Fire that no event ever releases. The last
                // Fire:false in the expected calls can only come from the pad going away.
                axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
                axis(SDL_CONTROLLER_AXIS_LEFTY, -32767);  // up
                break;
            case 13:
                // The test's handle is closed before the device behind it is detached. Frame 14
                // then pushes nothing, which leaves one callback to see the stick centred before
                // the quit.
                SDL_JoystickClose(pad);
                SDL_JoystickDetachVirtual(padIndex);  // pulled out with the trigger and the stick held
                break;
            case 15: pushQuit(); break;
        }
    });
    if (!host) {
        KeyboardControls::setGamepadKeys(programs);
        GTEST_SKIP() << "SDL's offscreen video driver is not available here";
    }
    EXPECT_EQ(host->run(eng(), opts), 0);
    // Restored before the ASSERT that follows, because a failed ASSERT leaves the test at once and
    // the table would stay changed for later tests.
    KeyboardControls::setGamepadKeys(programs);
    ASSERT_GE(padIndex, 0) << "SDL could not make a virtual gamepad";
    // A gives Ping, the right trigger the first Fire pair, Start gives Stop, and the left trigger
    // the second pair, whose end comes from the pull-out. B adds nothing.
    EXPECT_EQ(probe()->calls, (std::vector<std::string>{"Ping", "Fire:true", "Fire:false", "Stop", "Fire:true",
                                                        "Fire:false"}));
    ASSERT_EQ(stickAt.size(), 16u);
    EXPECT_NEAR(stickAt[9].x, 1.0f, 0.02f);
    EXPECT_FLOAT_EQ(stickAt[10].x, 0.0f);
    // SDL counts a stick's axis downwards, so -32767 arrives as +1, up.
    EXPECT_NEAR(stickAt[13].y, 1.0f, 0.02f);
    EXPECT_FLOAT_EQ(stickAt[14].y, 0.0f);
}

TEST_F(WindowHostTest, TheVolumeAnOlderVersionKeptWithTheWindowMovesToThePlayersSettings) {
    { std::ofstream(windowSettingsPath(opts)) << R"({"width": 900, "height": 600, "volume": 0.4})"; }
    const std::string file = assets_.path() + "/settings.json";
    // Opened before the window starts, so the volume found in the window's file has a player's
    // file to move to.
    PlayerSettings::open(file);
    auto host = createWindowHost(true, [&](Engine& e, int frame) {
        if (frame == 1) pinLoadedLibraries();
        if (frame == 2) e.quit();
    });
    if (!host) {
        PlayerSettings::resetForTests();
        GTEST_SKIP() << "SDL's offscreen video driver is not available here";
    }
    EXPECT_EQ(host->run(eng(), opts), 0);
    // Loaded afresh from the file, so this proves the value was written and not merely held in
    // memory.
    EXPECT_FLOAT_EQ(PlayerSettings::load(file).masterVolume, 0.4f);
    EXPECT_FLOAT_EQ(AudioListener::volume(), 0.4f);
    // Once: the window's file keeps its size and no volume, and a later
    // change of the player's is not undone.
    EXPECT_EQ(WindowSettings::load(windowSettingsPath(opts)).oldVolume, -1);
    EXPECT_EQ(WindowSettings::load(windowSettingsPath(opts)).width, 900);
    // These settings are shared by the whole process. Default player settings are applied, the cap
    // is set back and the file is let go, so that later tests do not inherit a volume of 0.4.
    PlayerSettings{}.apply();
    Application::setFrameRateCap(-1);
    PlayerSettings::resetForTests();
}

TEST_F(WindowHostTest, SettingsFileReadsWhatItCanAndLogsTheRest) {
    std::string path = assets_.path() + "/window-settings.json";
    struct Case { const char* text; int w, h; bool full; };
    // Each case pairs a file's text with what load() must make of it. The second shows that fields
    // are judged one by one: a width of 10 falls back to 1280 while the height of 768 is kept.
    // Text that is no JSON, and an empty file, give 1280 x 720.
    const Case cases[] = {
        {R"({"width": 1024, "height": 768, "fullscreen": true})", 1024, 768, true},
        {R"({"width": 10, "height": 768})", 1280, 768, false},  // out of range: defaults
        {"not json", 1280, 720, false},
        {"", 1280, 720, false},
    };
    for (const Case& c : cases) {
        { std::ofstream(path, std::ios::trunc) << c.text; }
        // The stream that wrote the text was a temporary, closed at the end of its statement, so
        // the whole text is on file by now.
        WindowSettings s = WindowSettings::load(path);
        EXPECT_EQ(s.width, c.w) << c.text;
        EXPECT_EQ(s.height, c.h) << c.text;
        EXPECT_EQ(s.fullscreen, c.full) << c.text;
    }
    // A file that does not exist is read as defaults too, not as a failure.
    EXPECT_EQ(WindowSettings::load(assets_.path() + "/absent.json").width, 1280);
}

namespace {
void pushMouse(Uint32 type, Vec2 screenPoint) {
    // SDL counts window pixels from the top.
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    // Touches that SDL turns into mouse events carry a special id here; 0 marks this as a real
    // mouse.
    e.button.which = 0;
    e.button.x = static_cast<int>(screenPoint.x);
    // The flip from a bottom-up to a top-down count: with a height of 720, y 5 becomes 715.
    e.button.y = Screen::height() - static_cast<int>(screenPoint.y);
    // SDL_Event is a union and a motion event is read through its own member, so the position is
    // written there too.
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = 0;
        e.motion.x = e.button.x;
        e.motion.y = e.button.y;
    }
    SDL_PushEvent(&e);
}

// What a session did, frame by frame: the clocks, the pause, the probe's calls.
struct SessionLog {
    // One line per finished frame. Two runs are equal when their lists are, so anything added to
    // the line becomes part of what a replay must reproduce.
    std::vector<std::string> lines;
    int hook = 0;
    // Takes the address of the caller's pointer, not the pointer itself, so each frame looks at
    // whatever probe it holds then, and a null one counts as 0 calls. That variable must outlive
    // the log.
    explicit SessionLog(testing_support::WidgetProbe* const* probe) {
        // The hook keeps this object's address, so the log must stay where it was built until its
        // destructor has removed the hook.
        hook = harness::addEndOfFrameHook([this, probe] {
            char buf[160];
            // The clocks go in as text with nine significant digits, so two runs match when they
            // agree to that precision.
            std::snprintf(buf, sizeof buf, "%lld t=%.9g real=%.9g paused=%d calls=%zu screen=%dx%d",
                          static_cast<long long>(Time::frameCount()), Time::time(), Time::realtimeSinceStartup(),
                          Engine::current().applicationPaused() ? 1 : 0, *probe ? (*probe)->calls.size() : size_t(0),
                          Screen::width(), Screen::height());
            lines.push_back(buf);
        });
    }
    ~SessionLog() { harness::removeFrameHook(hook); }
};
}  // namespace

TEST_F(WindowHostTest, ASessionPlayedInTheWindowIsRecordedAndReplaysFrameForFrame) {
    const std::string recordFile = assets_.path() + "/window.rec";
    json ping = {{"onClick", {{{"target", "Probe"}, {"method", "Ping"}}}}};
    // Kept in a constant because it is spawned twice, once for the live run and once for the
    // replay, and both must start from the same objects.
    const json scene = json::array({
        {{"name", "Probe"}, {"components", {{{"type", "WidgetProbe"}}}}},
        {{"name", "Cam"}, {"tag", "MainCamera"}, {"components", {{{"type", "Camera"}}}}},
        canvas("C", json::array({widget("Kick", {{"sizeDelta", {80, 80}}},
                                        {{{"type", "Image"}}, {{"type", "Button"}, {"fields", ping}},
                                         {{"type", "KeyBinding"}, {"fields", {{"key", "1"}}}}})})),
    });
    spawn(scene);
    testing_support::WidgetProbe* probeNow = probe();
    std::vector<std::string> live;
    {
        harness::SessionRecorder rec;
        std::string err;
        ASSERT_TRUE(rec.open(recordFile, 1234, "", &err)) << err;
        // Declared after the recorder and so destroyed before it; the end of this block also
        // removes the hook before the engine is replaced.
        SessionLog log(&probeNow);
        // Worked out at each call, so the press lands on the button as it is laid out in that
        // frame.
        auto kick = [&] { return eng().find("C/Kick")->getComponent<RectTransform>()->screenRect().center(); };
        auto host = createWindowHost(true, [&](Engine&, int frame) {
            if (frame == 1) pinLoadedLibraries();
            if (frame == 2) pushMouse(SDL_MOUSEMOTION, {5, 5});
            if (frame == 3) pushMouse(SDL_MOUSEBUTTONDOWN, kick());
            if (frame == 4) pushMouse(SDL_MOUSEBUTTONUP, kick());  // a click: Ping
            if (frame == 5) pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
            if (frame == 7) pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
            if (frame == 8) pushKey(SDL_KEYDOWN, SDLK_1);
            if (frame == 9) pushKey(SDL_KEYUP, SDLK_1);  // the key's control: Ping
            // This press is cut short by the focus loss in the next frame and must not count as a
            // click, so the whole run gives two Pings and not three.
            if (frame == 10) pushMouse(SDL_MOUSEBUTTONDOWN, kick());
            if (frame == 11) pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);  // the finger on it is let go
            if (frame == 12) pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
            if (frame == 14) {
                SDL_Event q{};
                q.type = SDL_QUIT;
                SDL_PushEvent(&q);
            }
        });
        if (!host) GTEST_SKIP() << "SDL's offscreen video driver is not available here";
        ASSERT_EQ(host->run(eng(), opts), 0);
        // Closed before the file is loaded below, so that the record is complete on disk.
        rec.close();
        // Copied out here because the log ends with this block, and the lines are needed for the
        // comparison with the replay.
        live = log.lines;
    }
    ASSERT_NE(probeNow, nullptr);
    EXPECT_EQ(probeNow->calls, (std::vector<std::string>{"Ping", "Ping"}));

    // The record holds the window's devices and its frame times.
    harness::SessionReplay replay;
    std::string err;
    ASSERT_TRUE(replay.load(recordFile, &err)) << err;
    int downs = 0, focus = 0, keys = 0, screens = 0;
    for (auto& in : replay.inputs()) {
        // Each comparison adds 1 when it is true, which turns the loop into four counters.
        downs += in.input.kind == harness::InputEvent::Kind::PointerDown;
        focus += in.input.kind == harness::InputEvent::Kind::Focus;
        keys += in.input.kind == harness::InputEvent::Kind::KeyDown;
        screens += in.input.kind == harness::InputEvent::Kind::Screen;
    }
    // The presses of frames 3 and 10. The four focus events are the two losses in frames 5 and 11
    // and the two returns in frames 7 and 12.
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(focus, 4);
    EXPECT_EQ(keys, 1);
    EXPECT_GE(screens, 1);
    int timed = 0;
    // Counts the frames whose length is not exactly a sixtieth of a second. At least one must
    // differ, which shows that the window's real frame times were recorded and not a fixed step.
    for (int64_t f = 1; f <= replay.endFrame(); ++f) timed += replay.frameDelta(f) != 1.0 / 60.0;
    EXPECT_GT(timed, 0);

    // A fresh program replays it headless: the same frames, clocks, pauses and presses.
    engine_.reset();
    // The store, the clock, the keyboard and the screen are static and survive the old engine, so
    // each is reset before the new one starts; a leftover from the live run would make the logs
    // differ.
    Store::instance().resetForTests();
    Time::reset();
    KeyboardControls::resetForTests();
    Screen::setSize(1280, 720);
    startEngine();
    spawn(scene);
    // The first probe went with the old engine, so it is looked up again before the new log starts
    // reading through this variable.
    probeNow = probe();
    SessionLog log(&probeNow);
    // Started after the scene and the log are in place and before the first headless frame, so
    // that the replay covers the run from its beginning.
    replay.start();
    HeadlessHost headless;
    ASSERT_EQ(headless.run(eng(), AppOptions{}), 0);
    replay.stop();
    EXPECT_EQ(probeNow->calls, (std::vector<std::string>{"Ping", "Ping"}));
    // Equal lengths are checked first, which keeps the index in the loop below within both lists.
    ASSERT_EQ(log.lines.size(), live.size());
    // Stops at the first line that differs, since the frames after it would most likely differ as
    // a consequence.
    for (size_t i = 0; i < live.size(); ++i) ASSERT_EQ(log.lines[i], live[i]) << "frame line " << i;
}


TEST_F(WindowHostTest, TwoThumbsHoldTheJoystickAndFireWhileAThirdFingerTapsASkill) {
    json fire = {{"type", "HoldButton"}, {"fields", {{"onHold", {{{"target", "Probe"}, {"method", "Fire"}}}}}}};
    json ping = {{"type", "Button"}, {"fields", {{"onClick", {{{"target", "Probe"}, {"method", "Ping"}}}}}}};
    spawn(json::array({
        {{"name", "Probe"}, {"components", {{{"type", "WidgetProbe"}}}}},
        canvas("C", json::array({
            widget("JoyStick", {{"anchorMin", {0, 0}}, {"anchorMax", {0, 0}}, {"anchoredPosition", {200, 200}},
                                {"sizeDelta", {260, 260}}},
                   json::array({{{"type", "Image"}}}),
                   json::array({widget("Stick", {{"sizeDelta", {100, 100}}},
                                       json::array({{{"type", "Image"}},
                                                    {{"type", "Joystick"}, {"fields", {{"movementRange", 100}}}}}))})),
            widget("Fire", {{"anchorMin", {1, 0}}, {"anchorMax", {1, 0}}, {"anchoredPosition", {-120, 120}},
                            {"sizeDelta", {150, 150}}},
                   json::array({{{"type", "Image"}}, fire})),
            widget("Kick", {{"anchorMin", {1, 0}}, {"anchorMax", {1, 0}}, {"anchoredPosition", {-320, 120}},
                            {"sizeDelta", {100, 100}}},
                   json::array({{{"type", "Image"}}, ping})),
        })),
    }));
    // Looked up again in each frame, so a point follows a control that an earlier frame has moved,
    // as the joystick's knob is.
    auto centre = [&](const char* path) {
        return eng().find(path)->getComponent<RectTransform>()->screenRect().center();
    };
    Joystick* stick = eng().find("C/JoyStick/Stick")->getComponent<Joystick>();
    HoldButton* fireButton = eng().find("C/Fire")->getComponent<HoldButton>();
    // Device finger ids as some phones give them (addresses): far apart, and
    // alike in their low bits.
    const SDL_FingerID thumbL = 0x7f3a1040, thumbR = 0x7f3a1080, finger = 0x7f3a10c0, other = 0x7f3a1100;
    struct Seen {
        float x = 0;
        bool stickHeld = false, fireHeld = false;
        size_t calls = 0;
    };
    std::vector<Seen> seen;
    auto host = createWindowHost(true, [&](Engine&, int frame) {
        // State first, events after: each entry shows the controls as the frame before left them.
        seen.push_back({stick->horizontal(), stick->held(), fireButton->held(), probe()->calls.size()});
        Vec2 joy = centre("C/JoyStick/Stick"), fireAt = centre("C/Fire"), kick = centre("C/Kick");
        switch (frame) {
            case 1:
                pinLoadedLibraries();
                pushFinger(SDL_FINGERDOWN, thumbL, joy);
                break;
            case 2:
                // 60 pixels of a range of 100, which is the 0.6 expected in seen[3]. The second
                // thumb goes down in the same frame, so both fingers are handled together.
                pushFinger(SDL_FINGERMOTION, thumbL, joy + Vec2{60, 0});
                pushFinger(SDL_FINGERDOWN, thumbR, fireAt);
                break;
            case 3: pushFinger(SDL_FINGERDOWN, finger, kick); break;
            case 4: pushFinger(SDL_FINGERUP, finger, kick); break;  // the skill, both thumbs still down
            case 5: pushFinger(SDL_FINGERUP, thumbR, fireAt); break;  // one thumb lifts, the other stays
            // Far more than the range of 100, so the value is held at 1. The finger keeps the
            // stick because it went down there, although it is now well outside it.
            case 6: pushFinger(SDL_FINGERMOTION, thumbL, joy + Vec2{400, 30}); break;  // far off the pad: still its
            case 7: pushFinger(SDL_FINGERDOWN, other, fireAt); break;
            case 8: pushFinger(SDL_FINGERMOTION, other, fireAt + Vec2{0, 200}); break;  // slides off the fire button
            // The button is 150 high, so 75 reaches its edge and 200 is clear of it. The hold ends
            // here; lifting the finger in the next frame must not add a second Fire:false.
            case 9:
                pushFinger(SDL_FINGERUP, other, fireAt + Vec2{0, 200});
                pushFinger(SDL_FINGERDOWN, finger, kick);
                break;
            // The button is 100 wide, so 200 to the left is well off it.
            case 10: pushFinger(SDL_FINGERMOTION, finger, kick + Vec2{-200, 0}); break;
            case 11: pushFinger(SDL_FINGERUP, finger, kick + Vec2{-200, 0}); break;  // lifted off it: no tap
            case 12: pushFinger(SDL_FINGERUP, thumbL, joy + Vec2{400, 30}); break;
            case 13: pushQuit(); break;
        }
    });
    if (!host) GTEST_SKIP() << "SDL's offscreen video driver is not available here";
    ASSERT_EQ(host->run(eng(), opts), 0);
    ASSERT_EQ(seen.size(), 14u);
    // seen[n] is what frame n-1's events did.
    EXPECT_TRUE(seen[2].stickHeld);
    EXPECT_NEAR(seen[3].x, 0.6f, 0.01f);
    EXPECT_TRUE(seen[3].fireHeld);
    EXPECT_EQ(seen[5].calls, 2u);  // Fire:true, then the tap's Ping...
    EXPECT_TRUE(seen[5].stickHeld && seen[5].fireHeld);  // ...with both thumbs still down
    EXPECT_FALSE(seen[6].fireHeld);
    EXPECT_TRUE(seen[6].stickHeld);
    EXPECT_NEAR(seen[6].x, 0.6f, 0.01f);
    EXPECT_NEAR(seen[7].x, 1.0f, 0.02f);  // the knob follows to the rim
    EXPECT_TRUE(seen[8].fireHeld);
    EXPECT_FALSE(seen[9].fireHeld);  // let go as the finger left it
    EXPECT_TRUE(seen[12].stickHeld);
    EXPECT_FALSE(seen[13].stickHeld);
    EXPECT_FLOAT_EQ(seen[13].x, 0.0f);
    // Fire's first pair is the right thumb in frames 2 and 5, with the tap's Ping between them in
    // frame 4. The second pair is the finger of frames 7 and 8. The press that slid off Kick
    // leaves no trace.
    EXPECT_EQ(probe()->calls,
              (std::vector<std::string>{"Fire:true", "Ping", "Fire:false", "Fire:true", "Fire:false"}));
}

TEST_F(WindowHostTest, TheAppsLifeAsAPhoneSendsItPausesSilencesSavesAndResumes) {
    // The store file is busy (another process holds it) when a value is
    // written: the value waits in memory for the next chance to be saved.
    const std::string db = assets_.path() + "/progress.db";
    std::string err;
    ASSERT_TRUE(Store::instance().open(db, &err)) << err;
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &other), SQLITE_OK);
    // A second connection takes the exclusive lock, so the write on the next line cannot reach the
    // file. The commit after it changes nothing and only gives the lock back.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    Store::instance().setInt("LevelPoints", 1200);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Opens the file through a separate Store, so it sees what is on disk and not the value
    // waiting in memory. It gives -1 when the file opens but holds no such value, and -2 when it
    // does not open.
    auto savedPoints = [&] {
        Store file;
        std::string why;
        return file.open(db, &why) ? file.getInt("LevelPoints", -1) : -2;
    };
    // The lock is gone by now, yet the value is still missing, so finding 1200 in frame 3 must
    // come from the save made when the app left.
    ASSERT_EQ(savedPoints(), -1);

    spawn(json::array({canvas("C", json::array({widget("Kick", {{"sizeDelta", {80, 80}}}, json::array({{{"type", "Image"}}}))}))}));
    AudioSystem* audio = eng().system<AudioSystem>();
    ASSERT_NE(audio, nullptr);
    struct Seen {
        bool paused, silenced;
        int saved;
        bool settingsFile;
    };
    std::vector<Seen> seen;
    const std::string settingsFile = windowSettingsPath(opts);
    auto host = createWindowHost(true, [&](Engine& e, int frame) {
        // The file is opened only in frame 3, the first after the app went to the background; the
        // 0 in the other entries means not looked at.
        seen.push_back({e.applicationPaused(), audio->silenced(), frame == 3 ? savedPoints() : 0,
                        std::filesystem::exists(settingsFile)});
        switch (frame) {
            case 1: pinLoadedLibraries(); break;
            case 2:
                // Both steps of leaving are queued in one frame, so seen[3] shows the state after
                // the pair.
                pushApp(SDL_APP_WILLENTERBACKGROUND);
                pushApp(SDL_APP_DIDENTERBACKGROUND);
                break;
            // The two steps of coming back are a frame apart, to show that the first does not end
            // the pause: seen[5] is still paused and seen[6] is not.
            case 4: pushApp(SDL_APP_WILLENTERFOREGROUND); break;
            case 5: pushApp(SDL_APP_DIDENTERFOREGROUND); break;
            // Focus and the background each hold the app still until both are back.
            case 7: pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST); break;
            case 8: pushApp(SDL_APP_WILLENTERBACKGROUND); break;
            // The focus returns while the app is still in the background, so seen[10] stays
            // paused; the step in frame 10 clears the second reason, and seen[11] runs.
            case 9: pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED); break;
            case 10: pushApp(SDL_APP_DIDENTERFOREGROUND); break;
            case 12: pushApp(SDL_APP_LOWMEMORY); break;
            case 14: pushApp(SDL_APP_TERMINATING); break;  // the system ends the app: the run ends
        }
    });
    if (!host) GTEST_SKIP() << "SDL's offscreen video driver is not available here";
    // Catches what the run logs, for the low-memory line looked for below.
    LogCapture log;
    ASSERT_EQ(host->run(eng(), opts), 0);
    ASSERT_EQ(seen.size(), 15u);
    EXPECT_FALSE(seen[2].paused);
    EXPECT_FALSE(seen[2].settingsFile);
    EXPECT_TRUE(seen[3].paused);
    EXPECT_TRUE(seen[3].silenced);
    EXPECT_EQ(seen[3].saved, 1200);  // saved as the app left
    EXPECT_TRUE(seen[3].settingsFile);  // so were the window's settings
    EXPECT_TRUE(seen[5].paused);  // coming back is not back yet
    EXPECT_FALSE(seen[6].paused);
    EXPECT_FALSE(seen[6].silenced);
    EXPECT_TRUE(seen[9].paused);
    EXPECT_TRUE(seen[10].paused);  // the focus is back, the app is still behind
    EXPECT_FALSE(seen[11].paused);
    EXPECT_FALSE(seen[13].paused);  // a low-memory warning does not stop play
    EXPECT_TRUE(std::any_of(log.lines().begin(), log.lines().end(),
                            [](const LogLine& l) { return l.text.find("memory runs short") != std::string::npos; }));
    EXPECT_TRUE(eng().quitRequested());
    // The store is one object for the whole process, so it is closed here to leave no later test
    // writing to this one's file.
    Store::instance().close();
}

TEST_F(WindowHostTest, KeysAndAPadWorkAMenuThroughItsHighlight) {
    // A menu: no joystick, no held button. Its buttons in a row, one below.
    const GamepadKeys programs = KeyboardControls::gamepadKeys();
    // A, B and the d-pad's up are given keys of play on purpose: in a menu they must tap, go back
    // and move instead, so neither 1, 2 nor C may come through.
    KeyboardControls::setGamepadKeys({{{"a", "1"}, {"b", "2"}, {"dpup", "C"}, {"start", "P"}, {"back", "Escape"}}, "Space"});
    // A null argument or binding is left out of the button. The argument is what tells the two
    // Fire buttons apart: Quit notes Fire:true and Sound notes Fire:false.
    auto button = [](const char* name, Vec2 at, const char* method, json arg, json binding) {
        json onClick = {{"target", "Probe"}, {"method", method}};
        if (!arg.is_null()) onClick["arg"] = arg;
        json components = {{{"type", "Image"}}, {{"type", "Button"}, {"fields", {{"onClick", {onClick}}}}}};
        if (!binding.is_null()) components.push_back({{"type", "KeyBinding"}, {"fields", binding}});
        return widget(name, {{"sizeDelta", {160, 70}}, {"anchoredPosition", {at.x, at.y}}}, components);
    };
    spawn(json::array({
        {{"name", "Probe"}, {"components", {{{"type", "WidgetProbe"}}}}},
        canvas("Menu", json::array({button("Play", {-300, 0}, "Ping", nullptr, nullptr),
                                    button("Rate", {0, 0}, "Stop", nullptr, nullptr),
                                    button("Quit", {300, 0}, "Fire", true, {{"alsoKey", "Escape"}}),
                                    button("Sound", {0, -200}, "Fire", false, nullptr)})),
    }));
    SDL_Joystick* pad = nullptr;
    int padIndex = -1;
    auto padButton = [&](SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(pad, b, down ? 1 : 0); };
    std::vector<std::string> highlighted;  // before each frame's events
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    auto host = createWindowHost(true, [&](Engine&, int frame) {
        // Null while nothing is highlighted, which is noted as an empty name.
        GameObject* h = KeyboardControls::highlighted();
        highlighted.push_back(h ? h->name() : "");
        switch (frame) {
            case 1: pinLoadedLibraries(); break;
            case 2: pushKey(SDL_KEYDOWN, SDLK_RETURN); break;  // nothing moved yet: the first button
            case 3: pushKey(SDL_KEYUP, SDLK_RETURN); break;
            case 4: pushKey(SDL_KEYDOWN, SDLK_RIGHT); break;  // the first move shows the highlight on it
            case 5:
                pushKey(SDL_KEYUP, SDLK_RIGHT);
                // The release is queued before the new press, so this counts as a second push of
                // the key and not as one held down.
                pushKey(SDL_KEYDOWN, SDLK_RIGHT);
                break;
            case 6:
                pushKey(SDL_KEYUP, SDLK_RIGHT);
                pushKey(SDL_KEYDOWN, SDLK_s);  // W A S D move it too
                break;
            case 7:
                pushKey(SDL_KEYUP, SDLK_s);
                pushKey(SDL_KEYDOWN, SDLK_DOWN);  // nothing further down: it stays
                break;
            case 8:
                pushKey(SDL_KEYUP, SDLK_DOWN);
                // Enter taps whatever is highlighted, here Sound, which gives Fire:false.
                pushKey(SDL_KEYDOWN, SDLK_RETURN);
                break;
            case 9: pushKey(SDL_KEYUP, SDLK_RETURN); break;
            case 10:
                padIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                     SDL_CONTROLLER_BUTTON_MAX, 0);
                pad = padIndex >= 0 ? SDL_JoystickOpen(padIndex) : nullptr;
                break;
            // The pad's buttons in a menu: the d-pad moves, A taps, B goes back,
            // though the program's table gives them keys of play.
            case 11: padButton(SDL_CONTROLLER_BUTTON_DPAD_UP, true); break;
            // Up went from Sound back to Rate, so the A of the next frame taps Rate and gives
            // Stop.
            case 12: padButton(SDL_CONTROLLER_BUTTON_DPAD_UP, false); break;
            case 13: padButton(SDL_CONTROLLER_BUTTON_A, true); break;
            case 14: padButton(SDL_CONTROLLER_BUTTON_A, false); break;
            case 15: SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767); break;  // one step right
            case 16: SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 30000); break;  // still pushed: no more
            // The stick has to come back to the middle before a new push counts as another step.
            case 17: SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 0); break;
            case 18: SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32767); break;  // and back left
            // The highlight is on Rate here, but B goes by the Escape binding and so taps Quit.
            case 19: padButton(SDL_CONTROLLER_BUTTON_B, true); break;  // Escape: the button that goes back
            case 20: padButton(SDL_CONTROLLER_BUTTON_B, false); break;
            case 21:
                SDL_JoystickClose(pad);
                SDL_JoystickDetachVirtual(padIndex);
                pushKey(SDL_KEYDOWN, SDLK_AC_BACK);  // a phone's back button goes back too
                break;
            case 22:
                pushKey(SDL_KEYUP, SDLK_AC_BACK);
                pushQuit();
                break;
        }
    });
    if (!host) {
        KeyboardControls::setGamepadKeys(programs);
        GTEST_SKIP() << "SDL's offscreen video driver is not available here";
    }
    EXPECT_EQ(host->run(eng(), opts), 0);
    KeyboardControls::setGamepadKeys(programs);
    ASSERT_GE(padIndex, 0) << "SDL could not make a virtual gamepad";
    ASSERT_EQ(highlighted.size(), 23u);
    // highlighted[n] is what frame n-1's events did.
    EXPECT_EQ(highlighted[3], "");
    // The first Right only showed the highlight on Play; the second, in frame 5, moved it to Rate.
    EXPECT_EQ(highlighted[5], "Play");
    EXPECT_EQ(highlighted[6], "Rate");
    EXPECT_EQ(highlighted[7], "Sound");
    EXPECT_EQ(highlighted[8], "Sound");
    EXPECT_EQ(highlighted[12], "Rate");
    EXPECT_EQ(highlighted[16], "Quit");
    EXPECT_EQ(highlighted[17], "Quit");
    EXPECT_EQ(highlighted[19], "Rate");
    // In order: Enter with no highlight taps Play, Enter on Sound, A on Rate, then Quit twice,
    // once by the pad's B and once by the phone's back key.
    EXPECT_EQ(probe()->calls, (std::vector<std::string>{"Ping", "Fire:false", "Stop", "Fire:true", "Fire:true"}));
}

TEST_F(WindowHostTest, TheFrameRateCapHoldsWithoutVerticalSync) {
    // SDL's offscreen windows have no vertical sync: what holds the frames
    // back is the host's own pacing. The game's own target gives way to the
    // player's cap.
    Application::setTargetFrameRate(60);
    struct Case {
        int cap;
        double lo, hi;  // the mean frame time, in seconds
    };
    // A cap of 30 allows a mean of about 32.3 to 50 ms and one of 60 about 16.2 to 26.7 ms. The
    // upper bounds are wide because a busy machine can only be late. A cap of 0 must stay under
    // about 11.7 ms, faster than the game's own target of 60, which shows that it lifts that
    // target too.
    const Case cases[] = {{30, 1.0 / 30 * 0.97, 1.0 / 30 * 1.5}, {60, 1.0 / 60 * 0.97, 1.0 / 60 * 1.6}, {0, 0, 1.0 / 60 * 0.7}};
    for (const Case& c : cases) {
        SCOPED_TRACE("cap " + std::to_string(c.cap));
        Application::setFrameRateCap(c.cap);
        std::vector<Uint64> at;
        auto host = createWindowHost(true, [&](Engine&, int frame) {
            if (frame == 1) pinLoadedLibraries();
            // Stamped at the same point of each frame, so the difference between two stamps is
            // whole frames, pacing included.
            at.push_back(SDL_GetPerformanceCounter());
        });
        if (!host) {
            Application::resetForTests();
            GTEST_SKIP() << "SDL's offscreen video driver is not available here";
        }
        // The limit is a total frame count, and the count goes on from case to case, so it is set
        // 26 frames ahead of the present one.
        opts.frames = Time::frameCount() + 26;
        ASSERT_EQ(host->run(eng(), opts), 0);
        // With 26 stamps, the span from at[5] to at[25] holds 20 frame times, hence the division
        // by 20; a shorter list would make that wrong.
        ASSERT_EQ(at.size(), 26u);
        // Past the first frames (the window opening), the time between two frames.
        const double mean = static_cast<double>(at.back() - at[5]) / static_cast<double>(SDL_GetPerformanceFrequency()) / 20;
        EXPECT_GE(mean, c.lo);
        EXPECT_LE(mean, c.hi);
    }
    // The target and the cap are static, so both are cleared for the tests that follow.
    Application::resetForTests();
}
