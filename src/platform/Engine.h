// The engine: owns its three parts, the object store (objects, components
// and their lifecycle), the scheduler (delayed calls, timed sequences) and
// the scene manager (scene list, loads, templates, layers), hosts the engine
// systems (physics, animation, audio, input, rendering) and runs the frame.
// The frame, top to bottom, is Engine::frame() in Engine.cpp; docs/ENGINE.md
// describes it on one page, with the same step numbers.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Coroutine.h"
#include "platform/Object.h"
#include "platform/ObjectStore.h"
#include "platform/Reflection.h"
#include "platform/Scheduler.h"
#include "platform/SceneManager.h"

namespace engine {

// An engine part that runs at fixed points of the frame. Systems are created
// by every Engine from the registrations made with VT_SYSTEM (see below), in
// ascending priority; each hook is called on all systems in that order.
// docs/ENGINE.md lists every system with its priority and hooks; the numbers
// below are the frame's steps.
class System {
public:
    virtual ~System() = default;
    virtual void onFrameStart() {}              // 2: input events, before first-frame set-ups (paused frames too)
    virtual void onFixedStep(double /*dt*/) {}  // 4: after the fixedUpdate callbacks: simulate + contacts
    virtual void onAnimate(double /*dt*/) {}    // 7: after updates and due timers
    virtual void onLateUpdate() {}              // 8: after the lateUpdate callbacks
    virtual void onRender() {}                  // 9 (paused frames too)
    virtual void onEndOfFrame() {}              // 10: after the end-of-frame waits
    // Step 12, the scene switch: unload before the old roots go; staged with
    // the new `roots` built but inactive, just before they are activated;
    // loaded once they are.
    virtual void onSceneStaged(const std::vector<GameObject*>& /*roots*/, const nlohmann::json& /*settings*/) {}
    virtual void onSceneLoaded() {}
    virtual void onSceneUnload() {}
    virtual void onApplicationPause(bool /*paused*/) {}
    // The device runs short of memory: drop what can be made again.
    virtual void onLowMemory() {}
};

using SystemFactory = std::unique_ptr<System> (*)();
void registerSystem(const char* name, int priority, SystemFactory factory);

class Engine {
public:
    struct Config {
        std::string assetsDir = VT_SOURCE_DIR "/assets";
        bool headless = true;
        // Systems to leave out (by registered name), e.g. the renderer in tests.
        std::vector<std::string> withoutSystems;
        // No engine systems at all (benchmarks of the core alone).
        bool noSystems = false;
    };

    Engine();
    explicit Engine(Config config);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& current();
    static bool exists();
    const Config& config() const { return config_; }

    // ---- the parts ---------------------------------------------------------
    // Every object and component with its lifecycle; the delayed calls and
    // timed sequences; the scene list, loads, templates and layers.
    ObjectStore& objects() { return objects_; }
    const ObjectStore& objects() const { return objects_; }
    Scheduler& scheduler() { return scheduler_; }
    const Scheduler& scheduler() const { return scheduler_; }
    SceneManager& scenes() { return scenes_; }
    const SceneManager& scenes() const { return scenes_; }

    // ---- objects (the store's calls that behaviours use) --------------------
    GameObject* createObject(std::string name, Transform* parent = nullptr) {
        return objects_.createObject(std::move(name), parent);
    }
    GameObject* instantiate(const GameObject& original, Transform* parent = nullptr) {
        return objects_.instantiate(original, parent);
    }
    GameObject* instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                            Transform* parent = nullptr) {
        return objects_.instantiate(original, position, rotation, parent);
    }
    void destroy(GameObject* object, float delay = 0) { objects_.destroy(object, delay); }
    void destroy(Component* component, float delay = 0) { objects_.destroy(component, delay); }
    void destroyImmediate(GameObject* object) { objects_.destroyImmediate(object); }
    void destroyImmediate(Component* component) { objects_.destroyImmediate(component); }
    GameObject* find(std::string_view path) const { return objects_.find(path); }
    GameObject* findWithTag(std::string_view tag) const { return objects_.findWithTag(tag); }
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const { return objects_.findAllWithTag(tag); }
    template <class T> T* findObjectOfType(bool includeInactive = false) const {
        return objects_.findObjectOfType<T>(includeInactive);
    }
    template <class T> std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        return objects_.findObjectsOfType<T>(includeInactive);
    }
    const std::vector<GameObject*>& roots() const { return objects_.roots(); }

    // ---- scenes (the scene manager's calls that behaviours use) ------------
    void loadScene(std::string_view name) { scenes_.loadScene(name); }
    void loadScene(int buildIndex) { scenes_.loadScene(buildIndex); }
    std::shared_ptr<AsyncOperation> loadSceneAsync(std::string_view name) { return scenes_.loadSceneAsync(name); }
    std::shared_ptr<AsyncOperation> loadSceneAsync(int buildIndex) { return scenes_.loadSceneAsync(buildIndex); }
    const std::string& activeSceneName() const { return scenes_.activeSceneName(); }
    void dontDestroyOnLoad(GameObject* object) { scenes_.keepAcrossLoads(object); }

    // ---- the frame --------------------------------------------------------
    void frame(double realDt);
    void runFrames(int count, double dt = 1.0 / 60.0);
    void runSeconds(double seconds, double dt = 1.0 / 60.0);
    void setApplicationPaused(bool paused);
    bool applicationPaused() const { return paused_; }
    // The device warned that memory runs short: every system drops what it
    // can make again (onLowMemory).
    void lowMemory();
    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    // The real time handed to the running (or last) frame, exactly as given.
    double frameRealDelta() const { return frameRealDelta_; }

    template <class S> S* system() const {
        auto it = systemsByType_.find(std::type_index(typeid(S)));
        return it == systemsByType_.end() ? nullptr : static_cast<S*>(it->second);
    }

private:
    void createSystems();

    Config config_;
    // The systems' host: created from the VT_SYSTEM registrations, in priority order.
    std::vector<std::unique_ptr<System>> systems_;
    std::unordered_map<std::type_index, System*> systemsByType_;

    ObjectStore objects_;
    Scheduler scheduler_;
    SceneManager scenes_;

    double fixedAccumulator_ = 0;
    bool paused_ = false;
    bool quitRequested_ = false;
    double frameRealDelta_ = 0;
};

// Shorthands for behaviours.
inline GameObject* instantiate(const GameObject& original, const Vec3& p, const Quat& r, Transform* parent = nullptr) {
    return Engine::current().instantiate(original, p, r, parent);
}
inline GameObject* instantiate(const GameObject& original, Transform* parent = nullptr) {
    return Engine::current().instantiate(original, parent);
}
inline void destroy(GameObject* o, float delay = 0) { Engine::current().destroy(o, delay); }
inline void destroy(Component* c, float delay = 0) { Engine::current().destroy(c, delay); }

}  // namespace engine

// Registers an engine system class; every Engine creates one at construction.
#define VT_SYSTEM(T, PRIORITY)                                                      \
    static const bool vtSystem_##T = [] {                                           \
        ::engine::registerSystem(#T, PRIORITY, [] { return std::unique_ptr<::engine::System>(new T()); }); \
        return true;                                                                \
    }()
