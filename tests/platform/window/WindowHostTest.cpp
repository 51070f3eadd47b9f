// The window loop, run on SDL's offscreen video driver (no display needed):
// settings kept between runs, pause on focus loss, keys through to the
// on-screen controls, closing quits; and the settings file on its own.
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "platform/App.h"
#include "platform/Application.h"
#include "platform/audio/AudioListener.h"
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
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && info->dlpi_name[0]) dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

void pushWindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
}
void pushKey(Uint32 type, SDL_Keycode key) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

class WindowHostTest : public testing_support::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        KeyboardControls::resetForTests();
        setenv("SDL_VIDEODRIVER", "offscreen", 1);

        opts.dataDir = assets_.path();
    }
    void TearDown() override {
        unsetenv("SDL_VIDEODRIVER");
        WidgetTest::TearDown();
    }
    AppOptions opts;
};

}  // namespace

TEST_F(WindowHostTest, RunsFramesPausesOnFocusLossTakesKeysAndQuitsOnClose) {
    // Settings of an earlier run: the window opens at their size.
    WindowSettings earlier;
    earlier.width = 800;
    earlier.height = 600;
    earlier.volume = 0.4f;
    std::string err;
    ASSERT_TRUE(earlier.save(windowSettingsPath(opts), &err)) << err;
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
    float volumeDuringRun = -1;
    auto host = createWindowHost(true, [&](Engine& e, int frame) {
        pausedAt.push_back(e.applicationPaused());
        if (frame == 1) {
            volumeDuringRun = AudioListener::volume();
            backendDuringRun = Renderer::instance()->backend().name();
            pinLoadedLibraries();
        }
        if (frame == 2) pushWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
        if (frame == 4) pushWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        if (frame == 5) pushKey(SDL_KEYDOWN, SDLK_1);
        if (frame == 6) pushKey(SDL_KEYUP, SDLK_1);
        if (frame == 7) AudioListener::setVolume(0.7f);  // the player turns the sound up
        if (frame == 8) {
            SDL_Event q{};
            q.type = SDL_QUIT;
            SDL_PushEvent(&q);
        }
    });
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
    WindowSettings after = WindowSettings::load(windowSettingsPath(opts));
    EXPECT_EQ(after.width, 800);
    EXPECT_EQ(after.height, 600);
    // The saved master volume was applied to the mix, and the changed one is kept.
    EXPECT_FLOAT_EQ(volumeDuringRun, 0.4f);
    EXPECT_FLOAT_EQ(after.volume, 0.7f);
    AudioListener::setVolume(1.0f);
}

TEST_F(WindowHostTest, AsksTheWindowForOpenGLESWhenTheProgramDrawsWithIt) {
    GLBackend::setPreferredApi(GLApi::ES30);
    std::string backendDuringRun;
    auto host = createWindowHost(true, [&](Engine& e, int frame) {
        if (frame == 1) {
            backendDuringRun = Renderer::instance()->backend().name();
            pinLoadedLibraries();
        }
        if (frame == 2) e.quit();
    });
    if (!host) {
        GLBackend::setPreferredApi(GLApi::Core33);
        GTEST_SKIP() << "SDL's offscreen video driver is not available here";
    }
    EXPECT_EQ(host->run(eng(), opts), 0);
    GLBackend::setPreferredApi(GLApi::Core33);
    EXPECT_EQ(backendDuringRun, "OpenGL ES");
}

TEST_F(WindowHostTest, APhonesSizeOpensTheWindowAtItAndIsNotKeptAsThePlayersOwn) {
    WindowSettings earlier;
    earlier.width = 900;
    earlier.height = 500;
    std::string err;
    ASSERT_TRUE(earlier.save(windowSettingsPath(opts), &err)) << err;
    opts.width = 2400;
    opts.height = 1080;
    std::pair<int, int> during;
    auto host = createWindowHost(true, [&](Engine& e, int frame) {
        if (frame == 1) {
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

TEST_F(WindowHostTest, GamepadButtonsAndTriggersPressTheKeysOfThePadTable) {
    const GamepadKeys programs = KeyboardControls::gamepadKeys();
    KeyboardControls::setGamepadKeys({{{"a", "1"}, {"start", "P"}}, "Space"});
    json ping = {{"onClick", {{{"target", "Probe"}, {"method", "Ping"}}}}};
    json pause = {{"onClick", {{{"target", "Probe"}, {"method", "Stop"}}}}};
    json fire = {{"onClick", {{{"target", "Probe"}, {"method", "Fire"}, {"arg", true}}}}};
    auto control = [](const char* name, float x, const json& onClick, const char* key) {
        return widget(name, {{"sizeDelta", {60, 60}}, {"anchoredPosition", {x, 0}}},
                      {{{"type", "Image"}}, {{"type", "Button"}, {"fields", onClick}},
                       {{"type", "KeyBinding"}, {"fields", {{"key", key}}}}});
    };
    spawn(json::array({
        {{"name", "Probe"}, {"components", {{{"type", "WidgetProbe"}}}}},
        canvas("C", json::array({control("Kick", -200, ping, "1"), control("Pause", 0, pause, "P"),
                                 control("Fire", 200, fire, "Space")})),
    }));
    auto pad = [](Uint32 type, SDL_GameControllerButton b) {
        SDL_Event e{};
        e.type = type;
        e.cbutton.button = static_cast<Uint8>(b);
        SDL_PushEvent(&e);
    };
    auto trigger = [](Sint16 value) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
        e.caxis.value = value;
        SDL_PushEvent(&e);
    };
    auto host = createWindowHost(true, [&](Engine&, int frame) {
        if (frame == 1) {
            pinLoadedLibraries();
            pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_A);
        }
        if (frame == 2) pad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_A);
        if (frame == 3) pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_B);  // not in the table
        if (frame == 4) pad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_B);
        if (frame == 5) trigger(30000);
        if (frame == 6) trigger(0);
        if (frame == 7) pad(SDL_CONTROLLERBUTTONDOWN, SDL_CONTROLLER_BUTTON_START);
        if (frame == 8) pad(SDL_CONTROLLERBUTTONUP, SDL_CONTROLLER_BUTTON_START);
        if (frame == 9) {
            SDL_Event q{};
            q.type = SDL_QUIT;
            SDL_PushEvent(&q);
        }
    });
    if (!host) {
        KeyboardControls::setGamepadKeys(programs);
        GTEST_SKIP() << "SDL's offscreen video driver is not available here";
    }
    EXPECT_EQ(host->run(eng(), opts), 0);
    KeyboardControls::setGamepadKeys(programs);
    EXPECT_EQ(probe()->calls, (std::vector<std::string>{"Ping", "Fire:true", "Stop"}));
}

TEST_F(WindowHostTest, SettingsFileReadsWhatItCanAndLogsTheRest) {
    std::string path = assets_.path() + "/window-settings.json";
    struct Case { const char* text; int w, h; bool full; float volume; };
    const Case cases[] = {
        {R"({"width": 1024, "height": 768, "fullscreen": true, "volume": 0.25})", 1024, 768, true, 0.25f},
        {R"({"width": 10, "height": 768, "volume": 7})", 1280, 768, false, 1.0f},  // out of range: defaults
        {"not json", 1280, 720, false, 1.0f},
        {"", 1280, 720, false, 1.0f},
    };
    for (const Case& c : cases) {
        { std::ofstream(path, std::ios::trunc) << c.text; }
        WindowSettings s = WindowSettings::load(path);
        EXPECT_EQ(s.width, c.w) << c.text;
        EXPECT_EQ(s.height, c.h) << c.text;
        EXPECT_EQ(s.fullscreen, c.full) << c.text;
        EXPECT_FLOAT_EQ(s.volume, c.volume) << c.text;
    }
    EXPECT_EQ(WindowSettings::load(assets_.path() + "/absent.json").width, 1280);
}

namespace {
void pushMouse(Uint32 type, Vec2 screenPoint) {
    // SDL counts window pixels from the top.
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = 0;
    e.button.x = static_cast<int>(screenPoint.x);
    e.button.y = Screen::height() - static_cast<int>(screenPoint.y);
    if (type == SDL_MOUSEMOTION) {
        e.motion.which = 0;
        e.motion.x = e.button.x;
        e.motion.y = e.button.y;
    }
    SDL_PushEvent(&e);
}

// What a session did, frame by frame: the clocks, the pause, the probe's calls.
struct SessionLog {
    std::vector<std::string> lines;
    int hook = 0;
    explicit SessionLog(testing_support::WidgetProbe* const* probe) {
        hook = harness::addEndOfFrameHook([this, probe] {
            char buf[160];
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
        SessionLog log(&probeNow);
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
        rec.close();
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
        downs += in.input.kind == harness::InputEvent::Kind::PointerDown;
        focus += in.input.kind == harness::InputEvent::Kind::Focus;
        keys += in.input.kind == harness::InputEvent::Kind::KeyDown;
        screens += in.input.kind == harness::InputEvent::Kind::Screen;
    }
    EXPECT_EQ(downs, 2);
    EXPECT_EQ(focus, 4);
    EXPECT_EQ(keys, 1);
    EXPECT_GE(screens, 1);
    int timed = 0;
    for (int64_t f = 1; f <= replay.endFrame(); ++f) timed += replay.frameDelta(f) != 1.0 / 60.0;
    EXPECT_GT(timed, 0);

    // A fresh program replays it headless: the same frames, clocks, pauses and presses.
    engine_.reset();
    Store::instance().resetForTests();
    Time::reset();
    KeyboardControls::resetForTests();
    Screen::setSize(1280, 720);
    startEngine();
    spawn(scene);
    probeNow = probe();
    SessionLog log(&probeNow);
    replay.start();
    HeadlessHost headless;
    ASSERT_EQ(headless.run(eng(), AppOptions{}), 0);
    replay.stop();
    EXPECT_EQ(probeNow->calls, (std::vector<std::string>{"Ping", "Ping"}));
    ASSERT_EQ(log.lines.size(), live.size());
    for (size_t i = 0; i < live.size(); ++i) ASSERT_EQ(log.lines[i], live[i]) << "frame line " << i;
}
