// The desktop window: SDL2 with an OpenGL 3.3 core context (OpenGL ES 3.0
// with `--gl es`, as on a phone), resizable,
// high-DPI aware, F11 or Alt+Enter for fullscreen. Frames are paced by
// vertical sync and Application::pacedFrameRate() (the player's cap, else the
// game's target; paced by the host itself where vsync does not hold); the real frame time
// drives the engine. Focus lost or minimised pauses the application (the
// behaviours' pause callback, as on a phone); closing the window quits.
// Mouse and touch reach the widgets' pointer input, each finger on the glass
// a pointer of its own; keys and gamepads press the on-screen controls they
// stand for (KeyboardControls), a phone's back button as Escape.
//
// A phone's system events go through the same input door (harness
// InputPort, kind App): to the background (the first of SDL's will/did
// enter events; the window's settings are saved then and nothing is drawn),
// to the foreground, low memory, terminating.
//
// Window size and fullscreen are kept in "window-settings.json" in the data
// folder, apart from the game's own store (the player's other settings,
// volumes among them, are in "settings.json", PlayerSettings).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/App.h"

namespace engine {

struct WindowSettings {
    int width = 1280, height = 720;
    bool fullscreen = false;
    // The master volume an older version kept here (-1: none). It moves to
    // the player's settings once, when they have no file of their own yet.
    float oldVolume = -1;
    // Missing or broken files give the defaults (a broken one is logged).
    static WindowSettings load(const std::string& path);
    bool save(const std::string& path, std::string* error) const;
};

// The settings file in the data folder of these options.
std::string windowSettingsPath(const AppOptions& opts);

// The window host, or nullptr when there is no display. SDL's video drivers
// that show nothing ("offscreen", "dummy") count as no display unless
// `acceptHiddenDrivers` (tests run the real loop on them). `beforeFrame`, when
// given, runs before each frame's events are read (tests push events there).
std::unique_ptr<Host> createWindowHost(bool acceptHiddenDrivers,
                                       std::function<void(Engine&, int frame)> beforeFrame = {});

}  // namespace engine
