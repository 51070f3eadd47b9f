#include "Game.h"

#include <cstdlib>
#include <string>

#include "core/Progress.h"
#include "frontend/splPageControl.h"
#include "platform/App.h"
#include "platform/Application.h"
#include "platform/Engine.h"
#include "platform/Store.h"
#include "platform/harness/FrameHooks.h"
#include "platform/harness/HarnessOptions.h"
#include "platform/sdk/Services.h"
#include "platform/window/KeyboardControls.h"
#include "services/AdManager.h"
#include "services/RemoteConfigControl.h"
#include "ui/AudioControl.h"

namespace game {
const char* const kTitle = "Voltarine";
const char* const kProgramName = "voltarine";
const char* const kIdentifier = "com.studio.voltarine";
const char* const kAdAppKey = "5ac0f92b";
const char* const kCrashApiKey = "QTNW8R2M6PLKD7XFCV9H";

namespace {

using engine::AppOptions;

using engine::OptionRegistry;

// --level I: the level index I, a mission or free mode, played at once in a
// data folder of its own, as if level selection had just chosen it.
bool applyLevel(const std::string& v, AppOptions& a, std::string* e) {
    const std::string range = "0 to " + std::to_string(progress::kFreeModeLevel);
    char* end = nullptr;
    long i = std::strtol(v.c_str(), &end, 10);
    if (v.empty() || *end != '\0' || i < 0 || i > progress::kFreeModeLevel) {
        *e = "--level needs a level index from " + range + ", got '" + v + "'";
        return false;
    }
    const int level = static_cast<int>(i);
    a.scene = "GamePlay";
    return engine::harness::startFromFreshStore("--level", a, [level](engine::Store& s) {
        s.setInt(progress::kCurrentLevel, level);
        s.setInt(progress::kFreeMode, level == progress::kFreeModeLevel ? 1 : 0);
        s.setInt(progress::kUnlockedLevels, level);
    }, e);
}

// The services that the splash scene starts and keeps for the whole run:
// the ad manager with the remote configuration, the sound switch, and the
// second analytics service. A development start in a later scene (--scene,
// --level) skips the splash, so they are made here, on the first frame,
// exactly as the splash scene holds them: "Watch" on a pop-up then shows a
// rewarded video, and the adverts are asked for at the turns of play.
void startTheSplashServices() {
    engine::Engine& engine = engine::Engine::current();
    engine::GameObject* ads = engine.createObject("AdManager");
    ads->addComponent<AdManager>();
    ads->addComponent<RemoteConfigControl>();
    engine.createObject("AudioControl")->addComponent<AudioControl>();
    splPageControl::StartSecondAnalytics();
}

[[maybe_unused]] const bool registered = [] {
    engine::Application::setIdentity({kProgramName, kTitle, kIdentifier});
    engine::Services::setDefaultKeys({kAdAppKey, kCrashApiKey});
    // A pad plays as the keys do: the face buttons are the four skills, the
    // left shoulder and the pad's up the two changes of form, the right
    // shoulder fires and so do the triggers (unless a car's pedals are on
    // screen), start pauses and back goes back.
    engine::KeyboardControls::setGamepadKeys({{{"a", "1"}, {"b", "2"}, {"x", "3"}, {"y", "4"}, {"leftshoulder", "T"},
                                               {"dpup", "C"}, {"rightshoulder", "Space"}, {"start", "P"},
                                               {"back", "Escape"}},
                                              "Space"});
    OptionRegistry::add({"--level", "I",
                         "start level index I (0.." + std::to_string(progress::kFreeModeLevel) +
                             ") in a fresh data folder (development)",
                         applyLevel});
    // A run that starts past the splash page (--level, --scene, a replay of
    // such a run) still has what that page leaves running for the whole
    // session (rewarded videos unlock the crocodile and refill energy).
    engine::AppHooks::onStart([](engine::Engine& eng, const AppOptions& opts) {
        if (opts.scene.empty() || (eng.scenes().loadSceneList() && eng.scenes().sceneIndex(opts.scene) == 0)) return 0;
        // Made on the first frame, once every start hook has set the services up.
        static int hook = 0;
        hook = engine::harness::addFrameStartHook([] {
            engine::harness::removeFrameHook(hook);
            if (!AdManager::Instance) startTheSplashServices();
        });
        return 0;
    });
    return true;
}();

}  // namespace
}  // namespace game
