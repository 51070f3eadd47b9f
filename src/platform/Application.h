// Facts about the application and the device that behaviours read and set:
// frame-rate target, screen size, sleep time-out, cursor, reachability,
// links, quitting. The window host and the outside-services layer keep them
// up to date; headless runs use the defaults below.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace engine {

enum class Reachability { NotReachable, ViaCarrierData, ViaLocalArea };

// Who the program is. The program sets it before it starts (the game does
// as it is linked in); the engine names itself with it in its messages,
// folders and files.
struct AppIdentity {
    std::string name = "app";          // the program's name: its messages, data folder, log and record files
    std::string title = "App";         // the window's title
    std::string identifier = "app";    // the package identifier (store links, the player class on a phone)
};

class Application {
public:
    static int targetFrameRate() { return targetFrameRate_; }
    static void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }
    // The player's frame-rate cap (a setting): frames per second, 0 for
    // none at all, -1 when the player chose nothing (the target then holds).
    // A chosen cap replaces the game's target: the window host paces to
    // pacedFrameRate(), with or without vertical sync.
    static int frameRateCap() { return frameRateCap_; }
    static void setFrameRateCap(int fps) { frameRateCap_ = fps; }
    static int pacedFrameRate() { return frameRateCap_ >= 0 ? frameRateCap_ : targetFrameRate_; }
    static Reachability internetReachability() { return reach_; }
    static void setInternetReachability(Reachability r) { reach_ = r; }
    static void setIdentity(AppIdentity identity);
    static const AppIdentity& identity();
    static const std::string& name() { return identity().name; }
    static const std::string& title() { return identity().title; }
    // The application's own package identifier (store links).
    static const std::string& identifier() { return identity().identifier; }
    // Opens a link with the system's handler (see sdk/LinkHandler.h); every
    // link asked for is kept in openedUrls() and traced ("open_url", with the
    // handler's result: "opened", "recorded", "refused" or "failed").
    static void openURL(const std::string& url);
    static const std::vector<std::string>& openedUrls() { return urls_; }
    // The handler answers with its result; without one a link is only recorded.
    static void setUrlHandler(std::function<std::string(const std::string&)> h) { urlHandler_ = std::move(h); }
    static void quit();
    // What the system did to the app, beside the pauses of adverts: the
    // window or the phone's screen has the focus, the app is in the
    // background. The host keeps them up to date (harness InputPort).
    static bool focused() { return focused_; }
    static bool inBackground() { return inBackground_; }
    static void setFocused(bool f) { focused_ = f; }
    static void setInBackground(bool b) { inBackground_ = b; }
    static void resetForTests();

private:
    static inline int targetFrameRate_ = -1;
    static inline int frameRateCap_ = -1;
    static inline Reachability reach_ = Reachability::ViaLocalArea;
    static inline bool focused_ = true, inBackground_ = false;
    static AppIdentity& identityRef();
    static inline std::vector<std::string> urls_;
    static inline std::function<std::string(const std::string&)> urlHandler_;
};

// The part of each screen edge, in pixels, that a notch, a camera hole or a
// rounded corner may hide: controls stay inside it, backgrounds may run under.
struct SafeInsets {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const SafeInsets&) const = default;
};

class Screen {
public:
    static constexpr int kNeverSleep = -1;
    static int width() { return width_; }
    static int height() { return height_; }
    static void setSize(int w, int h) { width_ = w; height_ = h; }
    // What the device hides at the edges (none on a desktop; `--safe-area`
    // pretends a phone's). The host keeps it up to date.
    static const SafeInsets& safeInsets() { return safeInsets_; }
    static void setSafeInsets(SafeInsets insets) { safeInsets_ = insets; }
    static int sleepTimeout() { return sleepTimeout_; }
    static void setSleepTimeout(int s) { sleepTimeout_ = s; }
    static bool cursorVisible() { return cursorVisible_; }
    static void setCursorVisible(bool v) { cursorVisible_ = v; }

private:
    static inline int width_ = 1280;
    static inline int height_ = 720;
    static inline SafeInsets safeInsets_;
    static inline int sleepTimeout_ = -2;  // the system's setting
    static inline bool cursorVisible_ = true;
};

}  // namespace engine
