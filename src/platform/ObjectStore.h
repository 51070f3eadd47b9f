// The object store: every scene object and component of the running engine,
// in slot tables behind generation-checked handles (a destroyed thing's
// handle never resolves again, not even to what reused its slot), with their
// lifecycle: activation and deactivation down the hierarchy (awake, onEnable,
// onDisable), the queue of first-frame starts, the phase lists that
// fixedUpdate, update and lateUpdate walk in execution order, and the queues
// of deferred destruction.
//
// The Engine owns one and runs its phases at fixed steps of the frame
// (docs/ENGINE.md). Behaviours use it through the Engine's object calls
// (createObject, instantiate, destroy, find...) and their own (setActive,
// setEnabled, addComponent, setParent); the scene manager and the scene
// builder use its engine side to build objects held inactive until a switch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Handle.h"
#include "platform/Object.h"

namespace engine {

class Scheduler;
struct ClassInfo;

class ObjectStore {
public:
    ObjectStore(const ObjectStore&) = delete;
    ObjectStore& operator=(const ObjectStore&) = delete;
    ~ObjectStore();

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
    // Counts the objects moved under another parent (or to the roots): what
    // caches something of the hierarchy can tell that it did not change.
    // New roots go at the end and removed ones leave the others' order as it was.
    uint64_t reparents() const { return reparents_; }
    // Objects in the store: live, staged for a load, and templates.
    size_t count() const { return liveObjects_; }

    // What a handle names, or nullptr once it was destroyed (Ref<T> reads through these).
    Component* resolve(Handle h) const {
        if (h.isNull() || h.index >= components_.size()) return nullptr;
        const ComponentSlot& s = components_[h.index];
        return s.gen == h.gen ? s.ptr : nullptr;
    }
    GameObject* resolveObject(Handle h) const {
        if (h.isNull() || h.index >= objects_.size()) return nullptr;
        const ObjectSlot& s = objects_[h.index];
        return s.gen == h.gen ? s.ptr.get() : nullptr;
    }

private:
    // The engine side: the frame, the loader and the objects' own calls.
    friend class Engine;
    friend class SceneManager;
    friend class SceneBuilder;
    friend class GameObject;
    friend class Transform;
    friend class Behaviour;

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

    explicit ObjectStore(Scheduler& scheduler) : scheduler_(scheduler) {}

    // Building. A staged object is held inactive, callback-free, outside the
    // scene's roots until unstage() (scene loading).
    GameObject* newObjectRaw(std::string name, Transform* parent, bool staged);
    Component* addComponentRaw(GameObject* go, const ClassInfo& info);
    void attachComponent(GameObject* go, std::unique_ptr<Component> c, bool runLifecycle);
    GameObject* cloneStaged(const GameObject& original, Transform* parent);
    void unstage(GameObject* root, bool asSceneRoot);
    // Frees objects that never became active: no callbacks.
    void freeStaged(GameObject* root);
    // Turns a staged hierarchy into a template: never active, outside every scene.
    void makeTemplate(GameObject* root);

    // Activation and the hierarchy.
    void refreshActive(GameObject* go);
    void setBehaviourEnabled(Behaviour* b, bool on);
    void setParent(Transform* child, Transform* parent, bool worldPositionStays);

    // The frame's phases. The three walks are inline: they run every frame,
    // over every behaviour that has the callback.
    void runStarts();
    void runFixedUpdates() { runPhase(fixed_, [](Behaviour* b) { b->fixedUpdate(); }); }
    void runUpdates() { runPhase(update_, [](Behaviour* b) { b->update(); }); }
    void runLateUpdates() { runPhase(late_, [](Behaviour* b) { b->lateUpdate(); }); }
    void flushDestroyed();
    void applicationPaused(bool paused);

    // Destroys now, with callbacks: the object leaves the hierarchy first.
    void destroyNow(GameObject* go);
    // Engine shutdown: every root, with its callbacks.
    void destroyAll();

    // Calls `fn` on each live, started behaviour of the list in order. What
    // joins the list meanwhile waits in `pending` and runs from the next walk;
    // what leaves it leaves a hole, closed after the walk.
    template <class Fn> void runPhase(PhaseList& list, Fn fn) {
        list.iterating = true;
        const size_t n = list.items.size();
        Behaviour** items = list.items.data();
        for (size_t i = 0; i < n; ++i) {
            Behaviour* b = items[i];
            if (b && b->live_ && b->started_) fn(b);
        }
        list.iterating = false;
        if (list.holes) compact(list);
        if (!list.pending.empty()) addPending(list);
    }
    void addPending(PhaseList& list);
    void addToPhase(PhaseList& list, Behaviour* b);
    void removeFromPhase(PhaseList& list, Behaviour* b);
    void compact(PhaseList& list);
    void activateTree(GameObject* go);
    void deactivateTree(GameObject* go);
    void wake(Behaviour* b);
    void goLive(Behaviour* b);
    void leaveLive(Behaviour* b);
    void setLive(Behaviour* b, bool live);
    void destroyComponentNow(Component* c);
    void freeComponent(Component* c);
    void freeObject(GameObject* g);
    void markDestroyed(GameObject* go);
    void removeRoot(GameObject* go);
    void detach(GameObject* go);
    GameObject* cloneHierarchy(const GameObject& original, Transform* parent, const Vec3* pos, const Quat* rot,
                               bool keepStaged = false);

    Scheduler& scheduler_;
    std::vector<ObjectSlot> objects_;
    std::vector<uint32_t> freeObjects_;
    std::vector<ComponentSlot> components_;
    std::vector<uint32_t> freeComponents_;
    std::vector<GameObject*> roots_;
    uint64_t reparents_ = 0;
    size_t liveObjects_ = 0;
    uint64_t nextSeq_ = 1;

    PhaseList update_, fixed_, late_;
    std::vector<Handle> pendingStarts_;

    std::vector<Handle> destroyQueue_;
    std::vector<Handle> destroyComponentQueue_;
};

}  // namespace engine
