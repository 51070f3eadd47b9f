// Scene objects, transforms, components and behaviours.
//
// A GameObject has a name, a tag, a layer, an own active flag and an ordered
// list of components; component 0 is always its Transform. Objects and
// components are owned by the engine's object store; code keeps links to them as Ref<T>,
// which read as empty once the target is destroyed.
//
// The lifecycle of a Behaviour, in the order it runs (docs/ENGINE.md has the
// whole frame):
//   awake()        once, the first time its object is active in the hierarchy
//                  (inside instantiate() for active copies)
//   onEnable()     each time it becomes enabled while its object is active
//   start()        once, at the start of the first frame in which it is live,
//                  before its first update(); execution order first
//   fixedUpdate()  each physics step (0.02 s of game time)
//   update()       each frame
//   lateUpdate()   each frame, after every update() and the due timers
//   onDisable()    when disabled or its object leaves the active hierarchy
//   onDestroy()    when destroyed (after onDisable)
//   onApplicationPause(bool)  when the application is paused / resumed
// Contact and animation callbacks come from the physics and animation systems.
//
// Deactivating an object cancels every delayed call and stops every timed
// sequence of the behaviours on it and below it: what was tied to an object
// never runs while (or after) it is inactive. Disabling only a behaviour
// (setEnabled(false)) stops its per-frame callbacks but keeps its timers.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "platform/Handle.h"
#include "platform/Math.h"

namespace engine {

class Engine;
class GameObject;
class Component;
class Transform;
class Behaviour;
class Collider;
struct Collision;
struct ClassInfo;
struct Arg;
class Task;

// ---------------------------------------------------------------------------
// Safe references.
Component* resolveComponent(Handle h);
GameObject* resolveObject(Handle h);

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { set(p); }
    Ref& operator=(T* p) { set(p); return *this; }
    Ref& operator=(std::nullptr_t) { h_ = {}; return *this; }

    T* get() const {
        if (h_.isNull()) return nullptr;
        if constexpr (std::is_same_v<T, GameObject>) {
            return resolveObject(h_);
        } else {
            return static_cast<T*>(resolveComponent(h_));
        }
    }
    T* operator->() const { return get(); }
    // Dereferencing an empty link is a programmer error: checked (and the
    // program stopped) in builds with assertions, as the engine's other
    // programmer errors are; test for the link or use get() where it may be empty.
    T& operator*() const {
        T* p = get();
        assert(p && "dereferenced an empty Ref (never set, or its target was destroyed)");
        return *p;
    }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return h_ == o.h_; }
    bool operator==(const T* p) const { return get() == p; }
    Handle handle() const { return h_; }
    void setHandle(Handle h) { h_ = h; }

private:
    void set(T* p);
    Handle h_;
};

// ---------------------------------------------------------------------------
class Component {
public:
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;
    Handle handle() const { return handle_; }
    virtual const ClassInfo& classInfo() const = 0;
    const std::string& className() const;
    // Pending destruction (destroyed this frame; freed at the end of the frame).
    bool isDestroyed() const { return destroyed_; }

    template <class T> T* getComponent() const;

protected:
    Component() = default;

private:
    friend class ObjectStore;
    friend class GameObject;
    GameObject* object_ = nullptr;
    Handle handle_;
    bool destroyed_ = false;
};

// ---------------------------------------------------------------------------
class Transform final : public Component {
public:
    const ClassInfo& classInfo() const override;
    static const ClassInfo& staticClass();

    // Local pose, relative to the parent.
    Vec3 localPosition() const { return localPos_; }
    Quat localRotation() const { return localRot_; }
    Vec3 localScale() const { return localScale_; }
    Vec3 localEulerAngles() const { return localRot_.eulerAngles(); }
    void setLocalPosition(const Vec3& p);
    void setLocalRotation(const Quat& q);
    void setLocalScale(const Vec3& s);
    void setLocalEulerAngles(const Vec3& e) { setLocalRotation(Quat::euler(e)); }

    // World pose.
    Vec3 position() const;
    Quat rotation() const;
    Vec3 lossyScale() const;
    Vec3 eulerAngles() const { return rotation().eulerAngles(); }
    void setPosition(const Vec3& p);
    void setRotation(const Quat& q);
    void setEulerAngles(const Vec3& e) { setRotation(Quat::euler(e)); }
    void setPositionAndRotation(const Vec3& p, const Quat& q);
    const Mat4& localToWorld() const;
    Mat4 worldToLocal() const { return localToWorld().inverse(); }

    // Direction vectors of the world pose.
    Vec3 forward() const { return rotation() * Vec3::forward(); }
    Vec3 right() const { return rotation() * Vec3::right(); }
    Vec3 up() const { return rotation() * Vec3::up(); }

    enum class Space { Self, World };
    void translate(const Vec3& d, Space space = Space::Self);
    void rotate(const Vec3& eulerDeg, Space space = Space::Self);
    void rotate(const Vec3& axis, float degrees, Space space = Space::Self);
    // Turns the transform so that forward points at `target`.
    void lookAt(const Vec3& target, const Vec3& up = Vec3::up());
    void lookAt(const Transform& target, const Vec3& up = Vec3::up()) { lookAt(target.position(), up); }
    Vec3 transformPoint(const Vec3& p) const { return localToWorld().multiplyPoint3x4(p); }
    Vec3 transformDirection(const Vec3& d) const { return rotation() * d; }
    Vec3 inverseTransformPoint(const Vec3& p) const { return worldToLocal().multiplyPoint3x4(p); }
    Vec3 inverseTransformDirection(const Vec3& d) const { return rotation().inverse() * d; }

    // Hierarchy.
    Transform* parent() const { return parent_; }
    // Re-parents; keeps the world pose when worldPositionStays (the default).
    void setParent(Transform* parent, bool worldPositionStays = true);
    void detachChildren();
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* child(int i) const;  // nullptr when out of range
    Transform* find(std::string_view name) const;  // direct child by name, or a "a/b/c" path
    int siblingIndex() const;
    Transform* root();
    bool isChildOf(const Transform& other) const;
    const std::vector<Transform*>& children() const { return children_; }

    // Fires whenever the world pose of this transform changes (for systems that mirror it).
    uint32_t version() const { return version_; }
    // Counts every pose change of every transform: a system that mirrors poses
    // can tell that nothing moved since it last looked without looking.
    static uint64_t changes() { return changes_; }

private:
    friend class ObjectStore;
    friend class GameObject;
    void markDirty();
    Vec3 localPos_{};
    Quat localRot_{};
    Vec3 localScale_{1, 1, 1};
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    mutable Mat4 world_;
    mutable bool dirty_ = true;
    uint32_t version_ = 0;
    static inline uint64_t changes_ = 0;
};

// ---------------------------------------------------------------------------
class Behaviour : public Component {
public:
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled and its object active in the hierarchy.
    bool isActiveAndEnabled() const;

    // Lifecycle (see the top of this file).
    virtual void awake() {}
    virtual void onEnable() {}
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void lateUpdate() {}
    virtual void onDisable() {}
    virtual void onDestroy() {}
    virtual void onApplicationPause(bool /*paused*/) {}

    // Contacts (physics system).
    virtual void onCollisionEnter(const Collision&) {}
    virtual void onCollisionExit(const Collision&) {}
    virtual void onTriggerEnter(Collider&) {}
    virtual void onTriggerExit(Collider&) {}
    virtual void onParticleCollision(GameObject&) {}
    // Root motion hook (animation system): called instead of applying root motion.
    virtual void onAnimatorMove() {}

    // Delayed calls of a registered method by name, in game time.
    void invoke(std::string_view method, float delay);
    void invokeRepeating(std::string_view method, float delay, float rate);
    void cancelInvoke();
    void cancelInvoke(std::string_view method);
    bool isInvoking() const;
    bool isInvoking(std::string_view method) const;
    // Calls a registered method by name now; false (and one log line) if it does not exist.
    bool callMethod(std::string_view method);
    bool callMethod(std::string_view method, const Arg& arg);

    // Timed sequences (C++20 coroutines returning Task). The sequence runs at
    // once until its first wait. Returns an id for stopCoroutine.
    uint64_t startCoroutine(Task task);
    void stopCoroutine(uint64_t id);
    void stopAllCoroutines();

    uint64_t creationSeq() const { return seq_; }
    bool started() const { return started_; }

private:
    friend class ObjectStore;
    friend class Scheduler;
    friend class SceneBuilder;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool live_ = false;          // enabled and active in hierarchy and awoken
    bool startQueued_ = false;
    uint64_t seq_ = 0;
    std::vector<uint32_t> timers_;      // timer entries owned by this behaviour
    std::vector<uint64_t> coroutines_;  // coroutine ids owned by this behaviour
};

// ---------------------------------------------------------------------------
// dynamic_cast for components, answered from a small per-type memo: a
// component's class and the wanted type decide the answer (and the pointer
// adjustment), so the class hierarchy is walked once per pair, not on every
// getComponent of every frame. Components never inherit virtually.
// The memo is open-addressed: two classes that hash to the same slot both
// stay remembered. (With one class per slot, two classes asked in turn would
// evict each other and walk the hierarchy on every call, by the luck of where
// the linker put their type information.)
struct CastMemoEntry {
    const std::type_info* type = nullptr;
    std::ptrdiff_t offset = 0;  // kCastMemoNot: not the wanted type
};
inline constexpr std::ptrdiff_t kCastMemoNot = PTRDIFF_MIN;
inline constexpr unsigned kCastMemoSlots = 64;
// A zeroed memo of kCastMemoSlots entries, kept to the end of the process.
// Each thread that casts has its own memo per wanted type, reached through a
// per-thread pointer: the memos themselves must not be per-thread storage,
// which every thread of the process carries in its stack (a hundred memos of
// a kilobyte each left no room on the small stack SDL gives its audio thread,
// which then failed to start).
CastMemoEntry* newCastMemo();

template <class T, class C>
inline T* castFromMemo(C* c, const CastMemoEntry& e) {
    return e.offset == kCastMemoNot ? nullptr : reinterpret_cast<T*>(reinterpret_cast<char*>(c) + e.offset);
}

// The slots after the class's home slot: found further on, or remembered in
// the first free one. Out of line, so that the usual hit stays small.
template <class T, class C>
[[gnu::noinline]] T* componentCastProbe(C* c, CastMemoEntry* memo, unsigned home, const std::type_info* type) {
    for (unsigned k = 1; k < kCastMemoSlots; ++k) {
        CastMemoEntry& e = memo[(home + k) & (kCastMemoSlots - 1)];
        if (e.type == type) return castFromMemo<T>(c, e);
        if (!e.type) {
            T* p = dynamic_cast<T*>(c);
            e.type = type;
            e.offset = p ? reinterpret_cast<char*>(p) - reinterpret_cast<char*>(c) : kCastMemoNot;
            return p;
        }
    }
    return dynamic_cast<T*>(c);  // more classes asked for this type than the memo holds
}

template <class T, class C>
T* componentCast(C* c) {
    if constexpr (std::is_base_of_v<T, C>) {
        return c;
    } else {
        static thread_local CastMemoEntry* memo = nullptr;
        if (!memo) [[unlikely]] memo = newCastMemo();
        const std::type_info* type = &typeid(*c);
        const unsigned home = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(type) >> 4) & (kCastMemoSlots - 1);
        CastMemoEntry& e = memo[home];
        if (e.type == type) return castFromMemo<T>(c, e);
        if (!e.type) {
            T* p = dynamic_cast<T*>(c);
            e.type = type;
            e.offset = p ? reinterpret_cast<char*>(p) - reinterpret_cast<char*>(c) : kCastMemoNot;
            return p;
        }
        return componentCastProbe<T>(c, memo, home, type);
    }
}

class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string t) { tag_ = std::move(t); }
    bool compareTag(std::string_view t) const { return tag_ == t; }
    int layer() const { return layer_; }
    void setLayer(int l) { layer_ = l; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool on);

    Transform& transform() const { return *transform_; }
    Handle handle() const { return handle_; }
    bool isDestroyed() const { return destroyed_; }
    // Objects stored as templates (never active, not part of any scene).
    bool isTemplate() const { return template_; }
    bool keptAcrossLoads() const { return persistent_; }

    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    template <class T> T* getComponent() const {
        for (size_t i = firstCandidate<T>; i < components_.size(); ++i)
            if (Component* c = components_[i].get(); !c->isDestroyed())
                if (auto* p = componentCast<T>(c)) return p;
        return nullptr;
    }
    template <class T> std::vector<T*> getComponents() const {
        std::vector<T*> out;
        appendComponents(out);
        return out;
    }
    // This object first, then the nearest ancestor that has one.
    template <class T> T* getComponentInParent() const {
        for (const Transform* t = transform_; t; t = t->parent())
            if (auto* p = t->gameObject().getComponent<T>()) return p;
        return nullptr;
    }
    // This object first, then its descendants depth first; active objects only
    // unless includeInactive.
    template <class T> T* getComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (auto* p = getComponent<T>()) return p;
        for (Transform* c : transform_->children())
            if (auto* p = c->gameObject().getComponentInChildren<T>(includeInactive)) return p;
        return nullptr;
    }
    template <class T> std::vector<T*> getComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        collectInChildren<T>(out, includeInactive);
        return out;
    }

    template <class T> T* addComponent() {
        auto c = std::make_unique<T>();
        T* p = c.get();
        attach(std::move(c));
        return p;
    }
    // Adds a component by its registered class name; nullptr (and a log line) if unknown.
    Component* addComponent(const std::string& className);

private:
    friend class ObjectStore;
    friend class SceneManager;
    friend class SceneBuilder;
    GameObject() = default;
    // Component 0 is the Transform (final): a look-up of a type that a
    // Transform cannot be starts after it.
    template <class T> static constexpr size_t firstCandidate = std::is_base_of_v<T, Transform> ? 0 : 1;
    template <class T> void appendComponents(std::vector<T*>& out) const {
        for (size_t i = firstCandidate<T>; i < components_.size(); ++i)
            if (Component* c = components_[i].get(); !c->isDestroyed())
                if (auto* p = componentCast<T>(c)) out.push_back(p);
    }
    template <class T> void collectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) return;
        appendComponents(out);
        for (Transform* ch : transform_->children()) ch->gameObject().collectInChildren<T>(out, includeInactive);
    }
    void attach(std::unique_ptr<Component> c);

    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyed_ = false;
    bool template_ = false;
    bool staged_ = false;  // being loaded; held inactive until the scene switch
    bool persistent_ = false;
    Handle handle_;
    Transform* transform_ = nullptr;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::getComponent() const { return object_->getComponent<T>(); }

// Activates or deactivates the linked object; nothing when the link is empty
// (a field left unset in the scene, or an object already destroyed).
inline void setActive(const Ref<GameObject>& go, bool on) {
    if (GameObject* g = go.get()) g->setActive(on);
}

template <class T>
void Ref<T>::set(T* p) {
    if (!p) { h_ = {}; return; }
    if constexpr (std::is_same_v<T, GameObject>) h_ = p->handle();
    else h_ = static_cast<const Component*>(p)->handle();
}

}  // namespace engine
