/*
 * Simulates an ad network with timers and a test advert, so adverts can be loaded, shown and
 * closed without a real provider. Load and show requests change the state flags at once and queue
 * their outcome in a list sorted by due time; tick() runs what has come due, and that is where
 * callbacks reach the game. A show first reserves showing_, then open() pauses the application and
 * sets watchedAt_ and closesAt_, close() brings closesAt_ to the present, and finishAdvert()
 * clears the state, resumes the application and reports the result. Without regular tick() calls
 * nothing is delivered and an advert stays up.
 */
#include "platform/sdk/TestAdNetwork.h"

#include <cmath>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/sdk/Services.h"
#include "platform/widgets/Button.h"
#include "platform/widgets/Canvas.h"
#include "platform/widgets/Image.h"
#include "platform/widgets/Overlay.h"
#include "platform/widgets/RectTransform.h"
#include "platform/widgets/Text.h"
#include "platform/widgets/Toast.h"
#include "platform/window/KeyBinding.h"

namespace engine {

namespace {
const char* unitName(AdUnit u) {
    switch (u) {
        case AdUnit::RewardedVideo: return "rewardedVideo";
        case AdUnit::Interstitial: return "interstitial";
        case AdUnit::Banner: return "banner";
    }
    return "?";
}
// Runs a callback if it is set, with a trace record first.
template <class F, class... A>
void deliver(const char* name, const F& fn, A&&... args) {
    Services::trace("ads", name);
    if (fn) fn(std::forward<A>(args)...);
}
}  // namespace

// Real time, not game time: the countdown has to go on while the application is paused by the
// advert itself.
double TestAdNetwork::now() { return Time::realtimeSinceStartup(); }

// Keeps pending_ sorted with the earliest item in front, which tick() relies on. The search runs
// from the back and stops at an equal time, so items due together run in the order they were
// queued. An item with delay 0.5 queued right after one with delay 1.0 goes in front of it.
void TestAdNetwork::later(double delay, std::function<void()> fn) {
    double at = now() + delay;
    auto it = pending_.end();
    while (it != pending_.begin() && std::prev(it)->at > at) --it;  // stable by due time
    pending_.insert(it, Pending{at, std::move(fn)});
}

void TestAdNetwork::init(const std::string& appKey, const std::vector<AdUnit>& units) {
    nlohmann::json u = nlohmann::json::array();
    // The units are only traced; the rewarded timer below starts whatever the list holds.
    for (AdUnit x : units) u.push_back(unitName(x));
    // The key is a secret of the build: only whether there is one, and whether it looks right.
    Services::trace("ads", "init",
                    {{"key_set", !appKey.empty()}, {"key_valid", ServiceSettings::validAdAppKey(appKey)}, {"units", u}});
    // A missing or malformed key is not refused: it changes the trace and the log, not how adverts
    // behave.
    appKey_ = appKey;
    initialised_ = true;
    if (failures_.offline) return;
    later(kRewardedReadySeconds, [this] {
        // Checked again when the timer fires, since failures() lets the offline flag change during
        // the wait, and a second init() queues a second timer that must not announce the same
        // video twice.
        if (rewardedAvailable_ || failures_.offline) return;
        rewardedAvailable_ = true;
        deliver("rewardedAvailabilityChanged", cb_.rewardedAvailabilityChanged, true);
    });
}

void TestAdNetwork::setNetworkTracking(bool on) { Services::trace("ads", "setNetworkTracking", {{"on", on}}); }

void TestAdNetwork::validateIntegration() {
    Services::trace("ads", "validateIntegration");
    Log::debug(std::string("test ads: integration ") +
               (!initialised_                                  ? "not initialised"
                : appKey_.empty()                              ? "ok, no key set"
                : ServiceSettings::validAdAppKey(appKey_)      ? "ok, key set (valid)"
                                                               : "ok, key set (not valid)"));
}

void TestAdNetwork::loadInterstitial() {
    Services::trace("ads", "loadInterstitial");
    // A repeated request is dropped without a callback of its own; the load under way, or the
    // advert already loaded, serves it.
    if (interstitialReady_ || interstitialLoading_) return;
    interstitialLoading_ = true;
    // The outcome is fixed at the request, not at delivery. With failLoads at 2, two loads fail
    // and the third succeeds; being offline fails a load without using up that count.
    bool fail = failures_.offline || failures_.failLoads > 0;
    if (!failures_.offline && failures_.failLoads > 0) --failures_.failLoads;
    later(kLoadSeconds, [this, fail] {
        // Cleared before the callback, so that a handler can ask for another load from inside it.
        interstitialLoading_ = false;
        if (fail) {
            deliver("interstitialLoadFailed", cb_.interstitialLoadFailed,
                    std::string(failures_.offline ? "no internet connection" : "load failure (injected)"));
            return;
        }
        interstitialReady_ = true;
        deliver("interstitialReady", cb_.interstitialReady);
    });
}

void TestAdNetwork::showInterstitial(const std::string& placement) {
    Services::trace("ads", "showInterstitial", {{"placement", placement}});
    bool fail = !interstitialReady_ || advertShowing() || failures_.failShows > 0;
    // An injected failure is used up only when an advert was ready, and the advert stays ready.
    // With failShows at 1, the first show of a loaded advert fails and the next one can open it.
    if (interstitialReady_ && failures_.failShows > 0) --failures_.failShows;
    if (fail) {
        later(0, [this] { deliver("interstitialShowFailed", cb_.interstitialShowFailed, std::string("not ready")); });
        return;
    }
    interstitialReady_ = false;
    showing_ = Showing::Interstitial;  // reserved now, opened on the main loop
    later(0, [this, placement] { open(Showing::Interstitial, placement); });
}

void TestAdNetwork::showRewarded(const std::string& placement) {
    Services::trace("ads", "showRewarded", {{"placement", placement}});
    bool fail = !rewardedAvailable_ || advertShowing() || failures_.failShows > 0;
    if (rewardedAvailable_ && failures_.failShows > 0) --failures_.failShows;
    if (fail) {
        later(0, [this] { deliver("rewardedShowFailed", cb_.rewardedShowFailed, std::string("not available")); });
        return;
    }
    // Availability drops at once, so a second call before the next tick fails; the game's callback
    // about it comes just before the advert opens.
    rewardedAvailable_ = false;
    showing_ = Showing::Rewarded;
    later(0, [this, placement] {
        deliver("rewardedAvailabilityChanged", cb_.rewardedAvailabilityChanged, false);
        open(Showing::Rewarded, placement);
    });
}

void TestAdNetwork::open(Showing kind, const std::string& placement) {
    showing_ = kind;
    showingPlacement_ = placement;
    watched_ = false;
    bool window = windowMode();
    double length = window ? kWindowAdvertSeconds : kAdvertSeconds;
    // From here on the advert counts as open. Until then watchedAt_ is 0, which makes close(),
    // render() and the countdown treat a reserved advert as not there yet. It must be set before
    // buildScreen(), which writes the first countdown text from it.
    watchedAt_ = now() + length;
    // Headless it closes itself at its end; in a window it waits for its button.
    closesAt_ = window ? 0 : watchedAt_;
    Services::trace("ads", "advertOpened", {{"text", "Test advert"}, {"placement", placement}, {"window", window}});
    // The advert is a screen in front of the game: the application pauses.
    if (Engine::exists()) {
        Engine::current().setApplicationPaused(true);
        if (window) buildScreen();
        else Toast::show("Test advert", static_cast<float>(kAdvertSeconds));
    }
    if (kind == Showing::Interstitial) {
        deliver("interstitialOpened", cb_.interstitialOpened);
        deliver("interstitialShown", cb_.interstitialShown);
    } else {
        deliver("rewardedOpened", cb_.rewardedOpened);
        deliver("rewardedStarted", cb_.rewardedStarted);
    }
}

bool TestAdNetwork::windowMode() const {
    // A forced mode wins even without an engine; open() then still waits for close(), but builds
    // no screen.
    if (windowOverride_) return *windowOverride_;
    return Engine::exists() && !Engine::current().config().headless;
}

double TestAdNetwork::advertSecondsLeft() const {
    return advertShowing() && watchedAt_ > 0 ? std::max(0.0, watchedAt_ - now()) : 0.0;
}

std::string TestAdNetwork::advertCountdownText() const {
    double left = advertSecondsLeft();
    if (left <= 0) return "";
    // Rounds up, so 4.2 seconds left reads "5". The small subtraction keeps rounding noise from
    // adding a second: 3.0000000001 reads "3", not "4".
    return std::to_string(static_cast<int>(std::ceil(left - 1e-9)));
}

void TestAdNetwork::close() {
    if (showing_ == Showing::None || watchedAt_ == 0) return;  // not open yet
    // Headless, closesAt_ lies ahead until the end, so an early close() gets past this check and
    // brings it forward; a repeated call does not.
    if (closesAt_ > 0 && closesAt_ <= now()) return;           // already closing
    watched_ = now() >= watchedAt_;
    // Only marks the time and leaves the work to tick(). The close button calls this from its
    // listener, and removing the screen here would destroy the button while that listener runs.
    closesAt_ = now();
}

void TestAdNetwork::finishAdvert() {
    Showing kind = showing_;
    std::string placement = showingPlacement_;
    // Closing itself at its end (headless) is a full watch too.
    bool watched = watched_ || now() >= watchedAt_;
    // The state is cleared and the application resumed before any callback, so a handler for the
    // closing can already request the next show.
    showing_ = Showing::None;
    closesAt_ = 0;
    watchedAt_ = 0;
    watched_ = false;
    removeScreen();
    Services::trace("ads", "advertClosed", {{"placement", placement}, {"watched", watched}});
    if (Engine::exists()) Engine::current().setApplicationPaused(false);
    if (kind == Showing::Interstitial) {
        deliver("interstitialClosed", cb_.interstitialClosed);
    } else {
        if (watched) {
            deliver("rewardedEnded", cb_.rewardedEnded);
            deliver("rewardedGranted", cb_.rewardedGranted, placement);
        }
        deliver("rewardedClosed", cb_.rewardedClosed);
        // The wait starts at the close, watched or not: a video closed at 12.0 is followed by a
        // new one at 12.5. Interstitials get no such refill and need a new loadInterstitial().
        later(kRewardedReadySeconds, [this] {
            if (rewardedAvailable_ || failures_.offline) return;
            rewardedAvailable_ = true;
            deliver("rewardedAvailabilityChanged", cb_.rewardedAvailabilityChanged, true);
        });
    }
}

// ---------------------------------------------------------------------------
// The advert screen of the window.
namespace {
RectTransform* placeWidget(GameObject* go, Vec2 anchorMin, Vec2 anchorMax, Vec2 size, Vec2 pos, Vec2 pivot = {0.5f, 0.5f}) {
    // Reuses an existing RectTransform, so a widget can be placed a second time, as the close
    // button's label is.
    auto* rt = go->getComponent<RectTransform>();
    if (!rt) rt = go->addComponent<RectTransform>();
    rt->anchorMin = anchorMin;
    rt->anchorMax = anchorMax;
    rt->sizeDelta = size;
    rt->anchoredPosition = pos;
    rt->pivot = pivot;
    return rt;
}

Text* addText(Engine& e, const char* name, Transform* parent, const std::string& text, float size, Vec2 pos) {
    GameObject* go = e.createObject(name, parent);
    placeWidget(go, {0.5f, 0.5f}, {0.5f, 0.5f}, {900, size * 1.6f}, pos);
    auto* t = go->addComponent<Text>();
    t->text = text;
    t->fontSize = size;
    t->color = Color::white();
    return t;
}
}  // namespace

void TestAdNetwork::buildScreen() {
    removeScreen();
    Engine& e = Engine::current();
    GameObject* root = e.createObject("TestAdvert");
    placeWidget(root, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto* canvas = root->addComponent<Canvas>();
    canvas->sortingOrder = 1 << 30;  // above every canvas of the game
    // A scene load during the advert must not take the screen away, since its button is how the
    // player ends the advert.
    e.dontDestroyOnLoad(root);

    // The picture covers the screen and takes the touches: nothing of the
    // game below can be pressed while the advert is up.
    GameObject* bg = e.createObject("Background", &root->transform());
    placeWidget(bg, {0, 0}, {1, 1}, {0, 0}, {0, 0});
    auto* img = bg->addComponent<Image>();
    img->sprite = Sprite{"test_advert"};
    img->color = Color{0.05f, 0.05f, 0.1f, 1};

    addText(e, "Title", &root->transform(), "Test advert", 72, {0, 60});
    addText(e, "Countdown", &root->transform(), advertCountdownText(), 48, {0, -60});

    GameObject* closeGo = e.createObject("Close", &root->transform());
    // Anchor and pivot are both the top right corner, so the offset puts the button 24 units in
    // from the top and right edges.
    placeWidget(closeGo, {1, 1}, {1, 1}, {200, 90}, {-24, -24}, {1, 1});
    auto* closeImg = closeGo->addComponent<Image>();
    closeImg->color = Color{0.85f, 0.85f, 0.9f, 1};
    auto* button = closeGo->addComponent<Button>();
    // The button belongs to the engine and may outlive this network. The weak pointer expires with
    // alive_, and the listener then leaves the dangling `this` alone.
    std::weak_ptr<bool> alive = alive_;
    button->addListener([this, alive] {
        if (!alive.expired()) close();
    });
    // Escape (a phone's back button, a pad's B) closes it too, once it can be
    // closed; the key is not shown on it.
    closeGo->addComponent<KeyBinding>()->alsoKey = "Escape";
    Text* label = addText(e, "Label", &closeGo->transform(), "Close", 40, {0, 0});
    label->color = Color{0.1f, 0.1f, 0.15f, 1};
    // Replaces the centred placement from addText() so that the label fills the button.
    placeWidget(&label->gameObject(), {0, 0}, {1, 1}, {0, 0}, {0, 0});
    closeGo->setActive(false);  // until the countdown is over

    screen_ = root->handle();
    screenEngine_ = &e;
}

void TestAdNetwork::updateScreen() {
    // A handle means something only in the engine that made it, so it is not resolved in another
    // one.
    if (screen_.isNull() || !Engine::exists() || &Engine::current() != screenEngine_) return;
    GameObject* root = resolveObject(screen_);
    if (!root || root->name() != "TestAdvert") return;
    std::string count = advertCountdownText();
    if (Transform* t = root->transform().find("Countdown"))
        if (auto* text = t->gameObject().getComponent<Text>()) text->text = count;
    // An empty countdown text is the signal that the time is over; the button is then switched on
    // once.
    if (Transform* t = root->transform().find("Close"))
        if (count.empty() && !t->gameObject().activeSelf()) t->gameObject().setActive(true);
}

void TestAdNetwork::removeScreen() {
    Handle h = screen_;
    // Forgotten on every path, including when the engine is gone, so that a stale handle cannot be
    // used later or keep render() from drawing.
    screen_ = {};
    if (h.isNull() || !Engine::exists() || &Engine::current() != screenEngine_) return;
    // Gone at once: the game resumes this frame and must not see it.
    if (GameObject* root = resolveObject(h); root && root->name() == "TestAdvert") Engine::current().destroyImmediate(root);
}

void TestAdNetwork::loadBanner(BannerPosition position) {
    Services::trace("ads", "loadBanner", {{"position", position == BannerPosition::Bottom ? "bottom" : "top"}});
    // A banner loads at once and without a callback.
    bannerLoaded_ = !failures_.offline;
}

void TestAdNetwork::displayBanner() {
    Services::trace("ads", "displayBanner");
    // Displaying before a successful load leaves the banner hidden, and a later load does not show
    // it by itself.
    bannerVisible_ = bannerLoaded_;
}

void TestAdNetwork::hideBanner() {
    Services::trace("ads", "hideBanner");
    bannerVisible_ = false;
}

void TestAdNetwork::onApplicationPause(bool paused) {
    Services::trace("ads", "onApplicationPause", {{"paused", paused}});
    lastPause_ = paused;
}

void TestAdNetwork::render() {
    // The window's advert is its own screen (a canvas); headless it is this overlay.
    if (!advertShowing() || watchedAt_ == 0 || !screen_.isNull()) return;
    Overlay::drawFullScreen(Sprite{"test_advert"}, Color{0.05f, 0.05f, 0.1f, 1});
}

void TestAdNetwork::tick() {
    // Callbacks may queue more; only what is due now runs (a 0-delay item
    // queued here waits for the next frame).
    double t = now();
    size_t n = pending_.size();
    for (size_t i = 0; i < n && !pending_.empty() && pending_.front().at <= t; ++i) {
        // Moved out and removed before the call, because the callback may insert into pending_ and
        // would disturb the item it is running from.
        auto fn = std::move(pending_.front().fn);
        pending_.pop_front();
        fn();
    }
    // Runs after the queue, so an advert opened in this tick gets its first screen update in the
    // same frame.
    if (showing_ != Showing::None && closesAt_ > 0 && t >= closesAt_) finishAdvert();
    else if (showing_ != Showing::None) updateScreen();
}

}  // namespace engine
