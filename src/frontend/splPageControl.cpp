/*
 * Decides how the splash ends. awake() reads the network state once and starts one of two
 * coroutines, which both wait out the splash time. Online, the coroutine calls TaskOnClickPopUp()
 * itself; offline, it opens the pop-up and leaves that call to the button. TaskOnClickPopUp()
 * loads the next scene and, at most once per store, asks for the start-up advert.
 */
#include "frontend/splPageControl.h"

#include "core/Progress.h"
#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/sdk/Services.h"
#include "platform/widgets/Button.h"
#include "services/AdManager.h"
#include "services/RemoteConfigControl.h"

using namespace engine;

VT_REGISTER(splPageControl, 0) {
    c.field("popupNetwork", &splPageControl::popupNetwork);
    c.field("btnStartGame", &splPageControl::btnStartGame);
    c.field("GameTitle", &splPageControl::GameTitle);
    c.method("hack", &splPageControl::hack);
}

namespace {
constexpr float kSplashSeconds = 7;
}

void splPageControl::awake() {
    if (GameObject* p = popupNetwork.get()) p->setActive(false);
    // Read once: a change during the splash changes nothing.
    online_ = Application::internetReachability() != Reachability::NotReachable;
    if (!online_) {
        startCoroutine(CheckNetWorkError1());
    } else {
        startCoroutine(CheckNetWorkError2());
        if (AdManager* ads = AdManager::Instance) ads->HidenBanner();
    }
}

void splPageControl::start() { StartSecondAnalytics(); }

void splPageControl::StartSecondAnalytics() {
    CrashReporter::Settings s;
    s.crashReporting = true;
    s.logging = true;
    s.logLevel = 2;  // verbose
    s.messaging = true;
    s.apiKey = Services::crashApiKey();
    Services::crashReporter().start(s);
}

Task splPageControl::CheckNetWorkError1() {
    co_await WaitForSeconds(kSplashSeconds);
    if (GameObject* p = popupNetwork.get()) p->setActive(true);
    // The listener holds a Ref instead of `this` and looks it up at the press, so a press does
    // nothing once the page no longer resolves.
    Ref<splPageControl> self = this;
    if (Button* b = btnStartGame.get())
        b->addListener([self] {
            if (splPageControl* me = self.get()) me->TaskOnClickPopUp();
        });
}

Task splPageControl::CheckNetWorkError2() {
    co_await WaitForSeconds(kSplashSeconds);
    TaskOnClickPopUp();
}

void splPageControl::TaskOnClickPopUp() {
    const RemoteConfigControl* remote = RemoteConfigControl::instance.get();
    // Without a remote configuration the switch counts as off.
    const int startApp = remote ? remote->ads_startapp : 0;
    AdManager* ads = AdManager::Instance;
    // While the switch is off the flag stays 0, so the advert can still come at a later opening,
    // once the switch is on.
    if (startApp != 0 && progress::getInt(progress::kStartupAdShown) == 0) {
        // Set whether or not there is an ad manager, so this branch is taken once and later
        // openings go straight to the lower one.
        progress::setInt(progress::kStartupAdShown, 1);
        Engine::current().loadScene(1);
        if (ads) {
            ads->HidenBanner();
            ads->ShowAdUnit("Start_App");
        }
        return;
    }
    Log::debug("Second_open");
    Engine::current().loadScene(1);
    if (ads) ads->HidenBanner();
}

void splPageControl::hack() {
    // Named, so that it lives to the end of the function and spans both writes.
    engine::Store::Batch together;
    progress::setInt(progress::kUnlockedLevels, 30);
    progress::setInt(progress::kCurrentLevel, 30);
}
