#include "platform/Application.h"

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Trace.h"

namespace engine {

// Kept in a function so that a program's static set-up may set it whatever
// the order in which its parts start.
AppIdentity& Application::identityRef() {
    static AppIdentity id;
    return id;
}
void Application::setIdentity(AppIdentity identity) { identityRef() = std::move(identity); }
const AppIdentity& Application::identity() { return identityRef(); }

void Application::openURL(const std::string& url) {
    urls_.push_back(url);
    Log::debug("open link " + url);
    std::string result = urlHandler_ ? urlHandler_(url) : "recorded";
    if (Trace::enabled()) Trace::emit("open_url", {{"url", url}, {"result", result}});
}

void Application::quit() {
    if (Engine::exists()) Engine::current().quit();
}

void Application::resetForTests() {
    targetFrameRate_ = -1;
    frameRateCap_ = -1;
    reach_ = Reachability::ViaLocalArea;
    focused_ = true;
    inBackground_ = false;
    urls_.clear();
    urlHandler_ = nullptr;
    Screen::setSize(1280, 720);
    Screen::setSafeInsets({});
    Screen::setSleepTimeout(-2);
    Screen::setCursorVisible(true);
}

}  // namespace engine
