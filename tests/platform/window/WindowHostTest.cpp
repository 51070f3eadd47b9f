// The window loop, run on SDL's offscreen video driver (no display needed):
// settings kept between runs, pause on focus loss, keys through to the
// on-screen controls, closing quits; and the settings file on its own.
#include <SDL.h>
#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <fstream>

#include "platform/Application.h"
#include "platform/audio/AudioListener.h"
#include "platform/render/Renderer.h"
#include "platform/ui/WidgetProbe.h"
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
