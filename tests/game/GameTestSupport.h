// Fixtures for the gameplay tests: an engine over the game's real assets,
// with in-memory analytics, the host Android bridge and a test-ad network
// installed, and helpers to open the gameplay scene and read it.
#pragma once

#include <memory>
#include <string>

#include "TestSupport.h"
#include "core/GameManager.h"
#include "core/LevelStats.h"
#include "core/Progress.h"
#include "core/Timer.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/sdk/HostAndroidBridge.h"
#include "platform/sdk/Services.h"
#include "platform/widgets/Slider.h"
#include "platform/widgets/Text.h"
#include "services/AdManager.h"
#include "ui/AudioControl.h"
#include "ui/UIManager.h"

namespace game_tests {

// Lines of `log` that contain `part`.
inline int countContaining(const engine::LogCapture& log, const std::string& part) {
    // Counts lines, not occurrences: a line holding the text twice adds one, and an empty `part`
    // matches every line.
    int n = 0;
    for (auto& l : log.lines()) n += l.text.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// The fixture keeps its own shared pointers to the services it installs, so a test can read what
// the game reported through the very objects the game used. `gm` and `ui` stay null until
// openGamePlay() fills them.
class GameTest : public testing_support::EngineTest {
protected:
    void SetUp() override {
        // These are statics, which outlive one test's engine. They are set back before the new
        // engine starts, or a test would depend on which tests ran earlier in the process.
        AdManager::resetRun();
        GameManager::existedThisRun = false;
        AudioControl::enbaleSound = true;
        analytics = std::make_shared<engine::MemoryAnalytics>();
        android = std::make_shared<engine::HostAndroidBridge>();
        ads = std::make_shared<engine::TestAdNetwork>();
        engine::Services::setAnalytics(analytics);
        engine::Services::setAndroid(android);
        engine::Services::setAds(ads);
        engine::Services::setFader(std::make_shared<engine::LocalScreenFader>());
        startEngine(VT_SOURCE_DIR "/assets");
        ASSERT_TRUE(eng().scenes().loadSceneList());
    }
    void TearDown() override {
        // The engine goes before the services, so anything its teardown calls still finds them
        // installed.
        engine_.reset();
        engine::Services::reset();
        AdManager::resetRun();
    }

    // Opens "GamePlay" with the given stored level keys (absent when < 0... use set()).
    void openGamePlay() {
        // A failed ASSERT in here returns from this helper only; the calling test runs on,
        // possibly with null pointers.
        ASSERT_TRUE(eng().scenes().openScene("GamePlay"));
        // Borrowed pointers, read once: a later scene load does not refresh them.
        gm = GameManager::instance;
        ui = UIManager::instance;
        ASSERT_NE(gm, nullptr);
        ASSERT_NE(ui, nullptr);
    }
    // A manager that lives across loads, as the splash scene makes it.
    AdManager* makeAdManager() {
        engine::GameObject* o = eng().createObject("AdManager");
        return o->addComponent<AdManager>();
    }
    static void set(const std::string& key, int v) { engine::Store::instance().setInt(key, v); }
    static int get(const std::string& key) { return engine::Store::instance().getInt(key); }

    // Finds an object by path: "Canvas/Panel/Button" picks a root named "Canvas" and looks for
    // "Panel/Button" beneath it. If roots share a name, the search moves on to the next one when
    // the rest of the path is missing. Null when nothing matches.
    engine::GameObject* obj(const std::string& path) {
        for (engine::GameObject* r : eng().roots()) {
            if (r->isDestroyed()) continue;
            auto slash = path.find('/');
            std::string head = path.substr(0, slash);
            if (r->name() != head) continue;
            if (slash == std::string::npos) return r;
            if (engine::Transform* t = r->transform().find(path.substr(slash + 1))) return &t->gameObject();
        }
        return nullptr;
    }
    // A missing object fails the test as well as returning false, so EXPECT_FALSE(shown(...))
    // cannot pass on a mistyped path.
    bool shown(const std::string& path) {
        engine::GameObject* o = obj(path);
        EXPECT_NE(o, nullptr) << path;
        return o && o->activeInHierarchy();
    }
    // Needs an open scene with a "Levels" root. Returns the zero-based index, -1 when no level is
    // active, and the last one if several are.
    int activeLevelIndex() {
        engine::GameObject* levels = obj("Levels");
        int found = -1;
        for (int i = 0; i < levels->transform().childCount(); ++i)
            if (levels->transform().child(i)->gameObject().activeSelf()) found = i;
        return found;
    }
    // Looks at roots only, and counts inactive ones too.
    int countNamed(const std::string& name) {
        int n = 0;
        for (engine::GameObject* r : eng().roots())
            if (!r->isDestroyed() && r->name() == name) ++n;
        return n;
    }

    std::shared_ptr<engine::MemoryAnalytics> analytics;
    std::shared_ptr<engine::HostAndroidBridge> android;
    std::shared_ptr<engine::TestAdNetwork> ads;
    GameManager* gm = nullptr;
    UIManager* ui = nullptr;
};

}  // namespace game_tests
