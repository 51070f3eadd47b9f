// The engine: owns every scene object and component, runs the frame, the
// timers, the scene list and the engine systems (physics, animation, audio,
// input, rendering). The frame, top to bottom, is Engine::frame() in
// Engine.cpp; docs/ENGINE.md describes it on one page.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Coroutine.h"
#include "platform/Layers.h"
#include "platform/Object.h"
#include "platform/Reflection.h"
#include "platform/TimerWheel.h"

namespace engine {

// An engine part that runs at fixed points of the frame. Systems are created
// by every Engine from the registrations made with VT_SYSTEM (see below), in
// ascending priority; each hook is called on all systems in that order.
class System {
public:
    virtual ~System() = default;
    virtual void onFrameStart() {}              // input events, before first-frame set-ups
    virtual void onFixedStep(double /*dt*/) {}  // after the fixedUpdate callbacks: simulate + contacts
    virtual void onAnimate(double /*dt*/) {}    // after updates and due timers
    virtual void onLateUpdate() {}              // after the lateUpdate callbacks (camera follow)
    virtual void onRender() {}
    virtual void onEndOfFrame() {}
    // The scene `roots` are built but inactive; called just before they are activated.
    virtual void onSceneStaged(const std::vector<GameObject*>& /*roots*/, const nlohmann::json& /*settings*/) {}
    virtual void onSceneLoaded() {}
    virtual void onSceneUnload() {}
    virtual void onApplicationPause(bool /*paused*/) {}
};

using SystemFactory = std::unique_ptr<System> (*)();
void registerSystem(const char* name, int priority, SystemFactory factory);

struct SceneEntry {
    std::string name;
    std::string file;  // relative to the assets folder
};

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

    // ---- objects ---------------------------------------------------------
    // A new, active, empty object (awake runs for what is added to it later).
    GameObject* createObject(std::string name, Transform* parent = nullptr);
    // Copies an object hierarchy (a template or a live object). Links inside
    // the original point inside the copy; links outside are kept. awake() and
    // onEnable() of an active copy run inside this call, start() later.
    GameObject* instantiate(const GameObject& original, Transform* parent = nullptr);
    GameObject* instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                            Transform* parent = nullptr);
    // Destruction happens at the end of the frame (or after `delay` seconds of
    // game time); until then the object is still there for the rest of the frame.
    void destroy(GameObject* object, float delay = 0);
    void destroy(Component* component, float delay = 0);
    void destroyImmediate(GameObject* object);
    void destroyImmediate(Component* component);
    void dontDestroyOnLoad(GameObject* object);

    // Active objects only. `path` is "Root/Child/Grandchild".
    GameObject* find(std::string_view path) const;
    GameObject* findWithTag(std::string_view tag) const;
    std::vector<GameObject*> findAllWithTag(std::string_view tag) const;
    template <class T> T* findObjectOfType(bool includeInactive = false) const {
        for (GameObject* r : roots_)
            if (!r->isDestroyed())
                if (T* p = r->getComponentInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    template <class T> std::vector<T*> findObjectsOfType(bool includeInactive = false) const {
        std::vector<T*> out;
        for (GameObject* r : roots_) {
            if (r->isDestroyed()) continue;
            auto v = r->getComponentsInChildren<T>(includeInactive);
            out.insert(out.end(), v.begin(), v.end());
        }
        return out;
    }
    // Root objects of the running scene and those kept across loads.
    const std::vector<GameObject*>& roots() const { return roots_; }
    size_t objectCount() const { return liveObjects_; }

    // ---- templates and scenes -------------------------------------------
    // Loads assets/templates/<name>.json once per run; nullptr (errors logged) if broken.
    GameObject* loadTemplate(const std::string& name);
    // Reads assets/scenes.json (build indexes). False with errors logged when broken.
    bool loadSceneList();
    const std::vector<SceneEntry>& sceneList() const { return sceneList_; }
    int sceneIndex(std::string_view name) const;  // -1 if absent
    // Reads assets/<relPath> as JSON. False with *err naming the file and,
    // for bad JSON, the line and column.
    bool readJsonFile(const std::string& relPath, nlohmann::json& out, std::string* err) const;
    // Whether a name from data may name an asset file: relative, no "..",
    // no empty parts, letters, digits and _ - . / only. Data can then never
    // make the engine read outside the assets folder.
    static bool validAssetName(const std::string& name);
    // The object layers of assets/layers.json, read on first use (a broken
    // file is reported and what could be read is used).
    const LayerTable& layers();
    // Replaces the table (tools and tests); colliders enabled afterwards use it.
    void setLayers(LayerTable table) { layers_ = std::make_unique<LayerTable>(std::move(table)); }

    // Replaces the running scene at the end of this frame.
    void loadScene(std::string_view name);
    void loadScene(int buildIndex);
    // Loads over several frames; progress runs 0..1 and the operation is done
    // when the switch happens. A broken scene fails the operation and the
    // running scene stays.
    std::shared_ptr<AsyncOperation> loadSceneAsync(std::string_view name);
    std::shared_ptr<AsyncOperation> loadSceneAsync(int buildIndex);
    // Loads and switches right now (program start, tests). False on errors.
    bool openScene(std::string_view name);
    bool openSceneData(const nlohmann::json& data, const std::string& label);
    const std::string& activeSceneName() const { return activeScene_; }
    int activeSceneIndex() const { return sceneIndex(activeScene_); }
    // Builds objects from data right now into the running scene (test fixtures).
    // Returns the new roots, or an empty list with errors logged.
    std::vector<GameObject*> spawnData(const nlohmann::json& objects, const std::string& label);

    // ---- the frame --------------------------------------------------------
    void frame(double realDt);
    void runFrames(int count, double dt = 1.0 / 60.0);
    void runSeconds(double seconds, double dt = 1.0 / 60.0);
    void setApplicationPaused(bool paused);
    bool applicationPaused() const { return paused_; }
    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    // The real time handed to the running (or last) frame, exactly as given.
    double frameRealDelta() const { return frameRealDelta_; }

    template <class S> S* system() const {
        auto it = systemsByType_.find(std::type_index(typeid(S)));
        return it == systemsByType_.end() ? nullptr : static_cast<S*>(it->second);
    }

    // ---- engine side (used by components, coroutines and the loader) -----
    Component* resolve(Handle h) const;
    GameObject* resolveObject(Handle h) const;
    GameObject* newObjectRaw(std::string name, Transform* parent, bool staged);
    Component* addComponentRaw(GameObject* go, const ClassInfo& info);
    void attachComponent(GameObject* go, std::unique_ptr<Component> c, bool runLifecycle);
    void refreshActive(GameObject* go);
    void setBehaviourEnabled(Behaviour* b, bool on);
    void unstage(GameObject* root, bool asSceneRoot);
    // A copy that stays inactive and callback-free until unstage() (scene loading).
    GameObject* cloneStaged(const GameObject& original, Transform* parent);
    void freeStaged(GameObject* root);
    void setParent(Transform* child, Transform* parent, bool worldPositionStays);
    uint32_t addInvoke(Behaviour* b, std::string_view method, double delay, double rate);
    void cancelInvokes(Behaviour* b, std::string_view method, bool all);
    bool isInvoking(const Behaviour* b, std::string_view method, bool any) const;
    uint64_t startCoroutine(Behaviour* b, Task task);
    void stopCoroutine(uint64_t id);
    void stopAllCoroutines(Behaviour* b);
    void coWaitGame(uint64_t id, double s);
    void coWaitReal(uint64_t id, double s);
    void coWaitNextFrame(uint64_t id);
    void coWaitEndOfFrame(uint64_t id);
    void coWaitUntil(uint64_t id, std::function<bool()> cond);
    bool callMethod(Component& c, std::string_view method, const Arg& arg, bool logMissing = true);
    size_t pendingTimers() const { return gameWheel_.pending() + realWheel_.pending(); }

private:
    struct ComponentSlot {
        Component* ptr = nullptr;
        uint32_t gen = 1;
    };
    struct ObjectSlot {
        std::unique_ptr<GameObject> ptr;
        uint32_t gen = 1;
    };
    struct PhaseList {
        std::vector<Behaviour*> items;   // sorted by (order, creation)
        std::vector<Behaviour*> pending; // added while iterating
        bool iterating = false;
        bool holes = false;
    };
    enum class TimerKind : uint8_t { Invoke, Coroutine, DestroyObject, DestroyComponent };
    struct TimerRecord {
        TimerKind kind = TimerKind::Invoke;
        Handle owner;          // behaviour (invoke) or target (destroy)
        const MethodInfo* method = nullptr;
        double rate = 0;       // > 0: repeating
        uint64_t coroutine = 0;
        uint64_t token = 0;
        uint32_t ownerSlot = 0;  // index in the owner's timers_ (invokes), for O(1) removal
    };
    struct CoroutineSlot {
        Task::Handle h;
        Handle owner;
        uint32_t gen = 1;
        uint64_t token = 0;    // bumped at each wait; stale wake-ups are ignored
        bool running = false;
        bool killed = false;
        bool used = false;
    };
    struct Waiter {
        uint64_t id;
        uint64_t token;
        std::function<bool()> cond;
    };
    struct LoadRequest {
        std::string name;
        std::shared_ptr<AsyncOperation> op;  // null for a plain (end of frame) load
        int stage = 0;
        nlohmann::json data;
        std::vector<GameObject*> staged;
        nlohmann::json settings;
        std::string file;
        std::string error;
        bool reported = false;
    };

    void init();
    void runStarts();
    template <class Fn> void runPhase(PhaseList& list, Fn fn);
    void trackInvoke(Behaviour* b, uint32_t id);
    void untrackInvoke(Behaviour* b, uint32_t id);
    void addToPhase(PhaseList& list, Behaviour* b);
    void removeFromPhase(PhaseList& list, Behaviour* b);
    void compact(PhaseList& list);
    void processTimers();
    void resumeCoroutine(uint64_t id, uint64_t token);
    CoroutineSlot* coroutineSlot(uint64_t id);
    void activateTree(GameObject* go);
    void deactivateTree(GameObject* go);
    void setLive(Behaviour* b, bool live);
    void cancelAllTimers(Behaviour* b);
    void flushDestroyed();
    void destroyNow(GameObject* go);
    void destroyComponentNow(Component* c);
    void freeComponent(Component* c);
    void freeObject(GameObject* g);
    void markDestroyed(GameObject* go);
    void processSceneLoads();
    bool parseScene(LoadRequest& req);
    bool buildScene(LoadRequest& req);
    void failLoad(LoadRequest& req);
    void switchTo(LoadRequest& req);
    void removeRoot(GameObject* go);
    Transform* resolveParent(Transform* p) const { return p; }
    GameObject* cloneHierarchy(const GameObject& original, Transform* parent, const Vec3* pos, const Quat* rot,
                               bool keepStaged = false);

    Config config_;
    std::vector<ObjectSlot> objects_;
    std::vector<uint32_t> freeObjects_;
    std::vector<ComponentSlot> components_;
    std::vector<uint32_t> freeComponents_;
    std::vector<GameObject*> roots_;
    size_t liveObjects_ = 0;
    uint64_t nextSeq_ = 1;

    PhaseList update_, fixed_, late_;
    std::vector<Handle> pendingStarts_;

    TimerWheel gameWheel_;
    TimerWheel realWheel_;
    std::vector<TimerRecord> gameRecords_;
    std::vector<std::pair<uint64_t, uint64_t>> realRecords_;  // (coroutine, token)
    std::vector<TimerWheel::Due> dueScratch_;
    std::vector<CoroutineSlot> coroutines_;
    std::vector<uint32_t> freeCoroutines_;
    std::vector<Waiter> nextFrame_, endOfFrame_, conditions_;

    std::vector<Handle> destroyQueue_;
    std::vector<Handle> destroyComponentQueue_;

    std::vector<std::unique_ptr<System>> systems_;
    std::unordered_map<std::type_index, System*> systemsByType_;

    std::vector<SceneEntry> sceneList_;
    std::unique_ptr<LayerTable> layers_;
    std::string activeScene_;
    std::vector<LoadRequest> loads_;
    std::unordered_map<std::string, Handle> templates_;
    double fixedAccumulator_ = 0;
    bool paused_ = false;
    bool quitRequested_ = false;
    double frameRealDelta_ = 0;
    bool inFlush_ = false;

    friend class SceneBuilder;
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
