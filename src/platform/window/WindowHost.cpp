#include "platform/window/WindowHost.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/Application.h"
#include "platform/DataDir.h"
#include "platform/JsonFile.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/PlayerSettings.h"
#include "platform/harness/FrameHooks.h"
#include "platform/harness/InputPort.h"
#include "platform/render/GLBackend.h"
#include "platform/render/Renderer.h"
#include "platform/window/KeyboardControls.h"

namespace engine {

WindowSettings WindowSettings::load(const std::string& path) {
    WindowSettings s;
    std::ifstream in(path);
    if (!in) return s;
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        Log::warning("window settings '" + path + "' are not valid JSON; using the defaults");
        return s;
    }
    auto num = [&](const char* k, auto& out, double lo, double hi) {
        if (j.contains(k) && j[k].is_number()) {
            double v = j[k].get<double>();
            if (v >= lo && v <= hi) out = static_cast<std::remove_reference_t<decltype(out)>>(v);
            else Log::warning("window settings '" + path + "': '" + k + "' out of range; default kept");
        }
    };
    num("width", s.width, 320, 16384);
    num("height", s.height, 240, 16384);
    num("volume", s.oldVolume, 0, 1);
    if (j.contains("fullscreen") && j["fullscreen"].is_boolean()) s.fullscreen = j["fullscreen"].get<bool>();
    return s;
}

bool WindowSettings::save(const std::string& path, std::string* error) const {
    nlohmann::json j = {{"width", width}, {"height", height}, {"fullscreen", fullscreen}};
    return writeTextFileAtomically(path, j.dump(2) + "\n", error);
}

std::string windowSettingsPath(const AppOptions& opts) {
    return (opts.dataDir.empty() ? defaultDataDir() : opts.dataDir) + "/window-settings.json";
}

namespace {

// Printed key names as the bindings write them ("Space", "1", "T", "Escape").
std::string keyName(SDL_Keycode k) {
    if (k == SDLK_SPACE) return "Space";
    // A phone's back button (Android sends it as a key) goes back as Escape does.
    if (k == SDLK_AC_BACK) return "Escape";
    return SDL_GetKeyName(k);
}

class SdlWindowHost : public Host {
public:
    explicit SdlWindowHost(std::function<void(Engine&, int)> beforeFrame) : beforeFrame_(std::move(beforeFrame)) {}
    int run(Engine& engine, const AppOptions& opts) override;

private:
    void handle(const SDL_Event& e, Engine& engine);
    void saveSettings();
    void updateScreenSize();
    void toggleFullscreen();

    // Everything the player does goes through the harness's input door, so
    // a session in the window is recorded like any other.
    using Kind = harness::InputEvent::Kind;
    static void give(Kind kind, std::string target, float x = 0, float y = 0) {
        harness::InputEvent e;
        e.kind = kind;
        e.target = std::move(target);
        e.x = x;
        e.y = y;
        harness::giveInput(e);
    }
    static void pointer(Kind kind, int id, Vec2 at) {
        harness::InputEvent e;
        e.kind = kind;
        e.pointer = id;
        e.x = at.x;
        e.y = at.y;
        harness::giveInput(e);
    }
    // A gamepad pulled out lets go of what it held.
    void releasePadKeys() {
        for (const std::string& k : padKeys_) give(Kind::KeyUp, k);
        padKeys_.clear();
        buttonKeys_.clear();
        rightTriggerKey_.clear();
        leftTriggerKey_.clear();
        give(Kind::Stick, "", 0, 0);
    }

    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
    std::set<std::string> padKeys_;              // keys a gamepad holds down
    std::map<std::string, std::string> buttonKeys_;  // pad button held -> the key it pressed
    WindowSettings settings_;
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    std::map<std::pair<SDL_TouchID, SDL_FingerID>, int> fingers_;  // fingers down -> their pointer
    std::function<void(Engine&, int)> beforeFrame_;
    float pixelScale_ = 1;
    bool sizeGiven_ = false;
    bool background_ = false;  // the system sent the app to the background
    std::string settingsPath_;  // --size: the window has that size, the saved one is left as it was
    std::string rightTriggerKey_, leftTriggerKey_;  // the key each held trigger pressed
};

void SdlWindowHost::saveSettings() {
    std::string err;
    if (!settings_.save(settingsPath_, &err)) Log::warning("window settings not saved: " + err);
}

void SdlWindowHost::updateScreenSize() {
    int w = 0, h = 0, lw = 0, lh = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    SDL_GetWindowSize(window_, &lw, &lh);
    pixelScale_ = lw > 0 ? static_cast<float>(w) / static_cast<float>(lw) : 1.0f;
    give(Kind::Screen, "", static_cast<float>(std::max(1, w)), static_cast<float>(std::max(1, h)));
    if (!settings_.fullscreen && lw > 0 && !sizeGiven_) {
        settings_.width = lw;
        settings_.height = lh;
    }
}

void SdlWindowHost::toggleFullscreen() {
    settings_.fullscreen = !settings_.fullscreen;
    SDL_SetWindowFullscreen(window_, settings_.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    updateScreenSize();
}

void SdlWindowHost::handle(const SDL_Event& e, Engine& engine) {
    int h = Screen::height();
    auto toScreen = [&](float x, float y) { return Vec2{x * pixelScale_, static_cast<float>(h) - y * pixelScale_}; };
    switch (e.type) {
    case SDL_QUIT: engine.quit(); break;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: updateScreenSize(); break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
        case SDL_WINDOWEVENT_MINIMIZED:
            give(Kind::Focus, "lost");
            fingers_.clear();  // their pointers were let go
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_RESTORED: give(Kind::Focus, "gained"); break;
        }
        break;
    // What a phone's system does to the app. Going to the background is
    // acted on at its first sign: the app may get no further chance.
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND:
        if (background_) break;
        background_ = true;
        give(Kind::App, "background");
        fingers_.clear();
        saveSettings();
        // Nothing is drawn where nothing shows (a phone takes the surface away).
        if (Renderer* r = engine.system<Renderer>()) r->setDrawOnRequest(true);
        break;
    case SDL_APP_WILLENTERFOREGROUND: break;
    case SDL_APP_DIDENTERFOREGROUND:
        if (!background_) break;
        background_ = false;
        if (Renderer* r = engine.system<Renderer>()) r->setDrawOnRequest(false);
        give(Kind::App, "foreground");
        break;
    case SDL_APP_LOWMEMORY:
        give(Kind::App, "low_memory");
        saveSettings();
        break;
    case SDL_APP_TERMINATING:
        saveSettings();
        give(Kind::App, "terminating");
        break;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            pointer(Kind::PointerDown, 0, toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            pointer(Kind::PointerUp, 0, toScreen(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which != SDL_TOUCH_MOUSEID)
            pointer(Kind::PointerMove, 0, toScreen(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
        // Touch positions are 0..1 of the window. Each finger on the glass
        // gets the lowest free pointer 1.. for as long as it stays down:
        // devices number fingers as they like (some by address), and two
        // fingers must never share a pointer.
        const std::pair<SDL_TouchID, SDL_FingerID> key{e.tfinger.touchId, e.tfinger.fingerId};
        auto it = fingers_.find(key);
        if (e.type == SDL_FINGERDOWN && it == fingers_.end()) {
            int id = 1;
            for (bool taken = true; taken;) {
                taken = false;
                for (auto& [k, p] : fingers_) taken |= p == id;
                if (taken) ++id;
            }
            it = fingers_.emplace(key, id).first;
        }
        if (it == fingers_.end()) break;  // a finger that went down before the window had it
        const int id = it->second;
        if (e.type == SDL_FINGERUP) fingers_.erase(it);
        Vec2 px{e.tfinger.x * static_cast<float>(Screen::width()), (1 - e.tfinger.y) * static_cast<float>(h)};
        pointer(e.type == SDL_FINGERDOWN ? Kind::PointerDown : e.type == SDL_FINGERUP ? Kind::PointerUp : Kind::PointerMove,
                id, px);
        break;
    }
    case SDL_KEYDOWN:
        if (e.key.repeat) break;
        if (e.key.keysym.sym == SDLK_F11 ||
            (e.key.keysym.sym == SDLK_RETURN && (e.key.keysym.mod & KMOD_ALT))) {
            toggleFullscreen();
            break;
        }
        give(Kind::KeyDown, keyName(e.key.keysym.sym));
        break;
    case SDL_KEYUP: give(Kind::KeyUp, keyName(e.key.keysym.sym)); break;
    case SDL_CONTROLLERDEVICEADDED:
        if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which))
            pads_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
        break;
    case SDL_CONTROLLERDEVICEREMOVED: {
        auto it = pads_.find(e.cdevice.which);
        if (it != pads_.end()) {
            SDL_GameControllerClose(it->second);
            pads_.erase(it);
            releasePadKeys();
        }
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        // Gamepad buttons press keys: in play as the program's pad table
        // says, in a menu as menus go (KeyboardControls::padKey). A button
        // lets go of the key it pressed, whatever screen came meanwhile.
        const auto which = static_cast<SDL_GameControllerButton>(e.cbutton.button);
        const char* name = SDL_GameControllerGetStringForButton(which);
        if (!name) break;
        if (e.type == SDL_CONTROLLERBUTTONDOWN) {
            if (buttonKeys_.count(name)) break;
            std::string key = KeyboardControls::padKey(name);
            if (key.empty()) break;
            buttonKeys_[name] = key;
            padKeys_.insert(key);
            give(Kind::KeyDown, key);
        } else {
            auto it = buttonKeys_.find(name);
            if (it == buttonKeys_.end()) break;
            const std::string key = it->second;
            buttonKeys_.erase(it);
            bool stillHeld = false;  // another button (a trigger) holds the same key
            for (auto& [b, k] : buttonKeys_) stillHeld |= k == key;
            stillHeld |= key == rightTriggerKey_ || key == leftTriggerKey_;
            if (stillHeld) break;
            padKeys_.erase(key);
            give(Kind::KeyUp, key);
        }
        break;
    }
    case SDL_CONTROLLERAXISMOTION:
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT || e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT) {
            // A trigger fires, or drives a car whose pedals are bound to the
            // triggers; each remembers the key it pressed for its release.
            bool right = e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
            bool on = e.caxis.value > 12000;
            std::string& held = right ? rightTriggerKey_ : leftTriggerKey_;
            const std::string& other = right ? leftTriggerKey_ : rightTriggerKey_;
            if (on == !held.empty()) break;
            if (on) {
                held = KeyboardControls::triggerKey(right);
                if (held.empty()) break;  // the program gave the triggers no key
                if (held != other) give(Kind::KeyDown, held);
                padKeys_.insert(held);
            } else {
                if (held != other) {
                    give(Kind::KeyUp, held);
                    padKeys_.erase(held);
                }
                held.clear();
            }
        } else if (e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX || e.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY) {
            SDL_GameController* c = SDL_GameControllerFromInstanceID(e.caxis.which);
            if (!c) break;
            float x = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX) / 32767.0f;
            float y = -SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY) / 32767.0f;
            give(Kind::Stick, "", x, y);
        }
        break;
    default: break;
    }
}

int SdlWindowHost::run(Engine& engine, const AppOptions& opts) {
    settingsPath_ = windowSettingsPath(opts);
    settings_ = WindowSettings::load(settingsPath_);
    sizeGiven_ = opts.width > 0;
    const int openWidth = sizeGiven_ ? opts.width : settings_.width;
    const int openHeight = sizeGiven_ ? opts.height : settings_.height;
    if (settings_.oldVolume >= 0 && !PlayerSettings::hasFile() && !PlayerSettings::currentPath().empty()) {
        // Saved by an older version with the window: now a setting of the player's.
        PlayerSettings::current().masterVolume = settings_.oldVolume;
        PlayerSettings::commit();
        Log::debug("settings: the master volume of '" + settingsPath_ + "' moved to '" + PlayerSettings::currentPath() + "'");
    }
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    // The back button is the game's to handle (it pauses, closes, goes back),
    // not the system's, which would end the activity.
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // OpenGL 3.3 core, or OpenGL ES 3.0 as a phone has (--gl es).
    const GLApi api = GLBackend::preferredApi();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        api == GLApi::ES30 ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, api == GLApi::ES30 ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                   (settings_.fullscreen && !sizeGiven_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    window_ = SDL_CreateWindow(Application::title().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, openWidth,
                               openHeight, flags);
    if (!window_ || !(gl_ = SDL_GL_CreateContext(window_))) {
        std::fprintf(stderr, "%s: cannot open an %s window: %s\n", Application::name().c_str(),
                     GLBackend::apiName(api), SDL_GetError());
        if (window_) SDL_DestroyWindow(window_);
        return 1;
    }
    SDL_GL_SetSwapInterval(1);
    std::string err;
    auto backend = GLBackend::create([](const char* n) { return SDL_GL_GetProcAddress(n); }, api, &err);
    if (!backend) {
        std::fprintf(stderr, "%s: OpenGL set-up failed: %s\n", Application::name().c_str(), err.c_str());
        SDL_GL_DeleteContext(gl_);
        SDL_DestroyWindow(window_);
        return 1;
    }
    Log::debug("window: " + backend->driver());
    if (Renderer* r = engine.system<Renderer>()) r->setBackend(std::move(backend));
    updateScreenSize();

    // The window's events are read at the start of each frame's input step,
    // where scripts and replays give theirs: a recorded session replays with
    // every event in the frame it came in.
    const int poll = harness::addFrameStartHook([this, &engine] {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handle(e, engine);
    });
    const Uint64 freq = SDL_GetPerformanceFrequency();
    Uint64 last = SDL_GetPerformanceCounter();
    Uint64 due = 0;  // when the next frame may start under the cap (0: at once)
    int swapInterval = 1;
    for (int frame = 0; !engine.quitRequested() && !runLimitReached(opts); ++frame) {
        if (beforeFrame_) beforeFrame_(engine, frame);
        // Without a cap the swap does not wait for the display either.
        const int fps = Application::pacedFrameRate();
        const int wantInterval = fps == 0 ? 0 : 1;
        if (wantInterval != swapInterval && SDL_GL_SetSwapInterval(wantInterval) == 0) swapInterval = wantInterval;
        if (fps > 0) {
            // The host paces itself: where there is no vertical sync (a
            // virtual display, a driver that ignores the interval) a frame
            // waits for its due time. The due times follow one another by
            // the cap's period, whatever a wait overshot, so the rate holds
            // on average; a run that fell more than a period behind (a slow
            // frame, or vertical sync holding it already) starts afresh from
            // now rather than hurrying to catch up. A wait sleeps to within a
            // millisecond and a half of its end and waits the rest out exactly.
            const Uint64 period = freq / static_cast<Uint64>(fps);
            Uint64 now = SDL_GetPerformanceCounter();
            if (due == 0 || now > due + period) due = now;
            for (; now < due; now = SDL_GetPerformanceCounter()) {
                const double left = static_cast<double>(due - now) / static_cast<double>(freq);
                SDL_Delay(left > 0.002 ? static_cast<Uint32>((left - 0.0015) * 1000) : 0);
            }
            due += period;
        } else {
            due = 0;
        }
        const Uint64 now = SDL_GetPerformanceCounter();
        const double dt = static_cast<double>(now - last) / static_cast<double>(freq);
        last = now;
        engine.frame(dt);
        if (!background_) SDL_GL_SwapWindow(window_);
        // While paused with the window hidden or the app in the background, do not spin.
        if (background_ || (engine.applicationPaused() && (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED)))
            SDL_Delay(50);
    }
    harness::removeFrameHook(poll);
    saveSettings();
    // The GL objects belong to this context: drop them while it still exists.
    if (Renderer* r = engine.system<Renderer>()) r->setBackend(nullptr);
    for (auto& [id, c] : pads_) SDL_GameControllerClose(c);
    SDL_GL_DeleteContext(gl_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
    return 0;
}

}  // namespace

std::unique_ptr<Host> createWindowHost(bool acceptHiddenDrivers, std::function<void(Engine&, int)> beforeFrame) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "%s: no display (%s); running headless\n", Application::name().c_str(), SDL_GetError());
        return nullptr;
    }
    // SDL falls back on drivers that show nothing; that is no display either.
    const char* driver = SDL_GetCurrentVideoDriver();
    std::string d = driver ? driver : "";
    if (d.empty() || (!acceptHiddenDrivers && (d == "offscreen" || d == "dummy" || d == "evdev"))) {
        std::fprintf(stderr, "%s: no display (video driver '%s'); running headless\n", Application::name().c_str(),
                     d.c_str());
        SDL_Quit();
        return nullptr;
    }
    return std::make_unique<SdlWindowHost>(std::move(beforeFrame));
}

namespace {
[[maybe_unused]] const bool registered = [] {
    AppHooks::setWindowHost([](const AppOptions&) { return createWindowHost(false); });
    return true;
}();


}  // namespace

}  // namespace engine
