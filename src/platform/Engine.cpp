#include "platform/Engine.h"

#include <algorithm>
#include <cassert>
#include <fstream>
#include <sstream>

#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "platform/Trace.h"

namespace engine {

namespace {
Engine* g_current = nullptr;

struct SystemReg {
    std::string name;
    int priority;
    SystemFactory factory;
};
std::vector<SystemReg>& systemRegs() {
    static std::vector<SystemReg> r;
    return r;
}

constexpr uint32_t kIndexMask = 0xffffffffu;
uint64_t packId(uint32_t index, uint32_t gen) { return (static_cast<uint64_t>(gen) << 32) | index; }

// Slot tables: take a free slot (or grow), and retire one so that handles
// taken before never resolve again (generation 0 is kept for "null").
template <class Slot>
uint32_t takeSlot(std::vector<Slot>& slots, std::vector<uint32_t>& freeList) {
    if (!freeList.empty()) {
        uint32_t idx = freeList.back();
        freeList.pop_back();
        return idx;
    }
    slots.emplace_back();
    return static_cast<uint32_t>(slots.size() - 1);
}
void retireGeneration(uint32_t& gen) {
    if (++gen == 0) gen = 1;
}
}  // namespace

void registerSystem(const char* name, int priority, SystemFactory factory) {
    systemRegs().push_back({name, priority, factory});
}

Component* resolveComponent(Handle h) { return g_current ? g_current->resolve(h) : nullptr; }
GameObject* resolveObject(Handle h) { return g_current ? g_current->resolveObject(h) : nullptr; }

Engine& Engine::current() {
    assert(g_current && "no Engine exists");
    return *g_current;
}
bool Engine::exists() { return g_current != nullptr; }

Engine::Engine() : Engine(Config{}) {}

Engine::Engine(Config config) : config_(std::move(config)), gameWheel_(), realWheel_() {
    assert(!g_current && "only one Engine at a time");
    g_current = this;
    Time::reset();
    init();
}

void Engine::init() {
    if (config_.noSystems) return;
    auto regs = systemRegs();
    std::stable_sort(regs.begin(), regs.end(), [](auto& a, auto& b) { return a.priority < b.priority; });
    for (auto& r : regs) {
        if (std::find(config_.withoutSystems.begin(), config_.withoutSystems.end(), r.name) != config_.withoutSystems.end())
            continue;
        auto s = r.factory();
        System* raw = s.get();
        systemsByType_[std::type_index(typeid(*raw))] = raw;
        systems_.push_back(std::move(s));
    }
}

Engine::~Engine() {
    // Tear down every object with its callbacks, then the systems.
    std::vector<GameObject*> all = roots_;
    for (GameObject* r : all) destroyNow(r);
    for (auto& t : templates_)
        if (GameObject* g = resolveObject(t.second)) freeStaged(g);
    templates_.clear();
    for (auto& c : coroutines_)
        if (c.used && c.h) { c.h.destroy(); c.h = {}; }
    for (auto& l : loads_)
        for (GameObject* g : l.staged) freeStaged(g);
    systems_.clear();
    systemsByType_.clear();
    g_current = nullptr;
}

// ---------------------------------------------------------------------------
// The frame, top to bottom.
void Engine::frame(double realDt) {
    frameRealDelta_ = realDt;
    if (paused_) {
        // The application is paused (an advert in front of it, focus lost): the
        // game does not advance; only real time moves on, and the systems see
        // the frame start (outside services tick, the host polls input) and render.
        Time::beginPausedFrame(realDt);
        for (auto& s : systems_) s->onFrameStart();
        for (auto& s : systems_) s->onRender();
        return;
    }
    Time::beginFrame(realDt);

    for (auto& s : systems_) s->onFrameStart();        // 1. input events
    runStarts();                                         // 2. first-frame set-ups that are due

    fixedAccumulator_ += Time::delta_;                   // 3. fixed steps of game time
    int steps = 0;
    const int maxSteps = static_cast<int>(Time::kMaxFrameTime / Time::kFixedStep + 0.5) + 1;
    while (fixedAccumulator_ >= Time::kFixedStep - 1e-9 && steps < maxSteps) {
        fixedAccumulator_ -= Time::kFixedStep;
        ++steps;
        Time::beginFixedStep();
        runPhase(fixed_, [](Behaviour* b) { b->fixedUpdate(); });
        for (auto& s : systems_) s->onFixedStep(Time::kFixedStep);
        Time::endFixedStep();
    }
    if (steps == maxSteps) fixedAccumulator_ = std::min(fixedAccumulator_, Time::kFixedStep);

    runPhase(update_, [](Behaviour* b) { b->update(); });             // 4. per-frame updates
    processTimers();                                     // 5. delayed calls and sequences due
    for (auto& s : systems_) s->onAnimate(Time::delta_); // 6. animation
    runPhase(late_, [](Behaviour* b) { b->lateUpdate(); });           // 7. late updates
    for (auto& s : systems_) s->onLateUpdate();
    for (auto& s : systems_) s->onRender();              // 8. rendering

    {                                                    // 9. end-of-frame waits
        std::vector<Waiter> w;
        w.swap(endOfFrame_);
        for (auto& x : w) resumeCoroutine(x.id, x.token);
        for (auto& s : systems_) s->onEndOfFrame();
    }
    flushDestroyed();                                    // 10. destruction
    processSceneLoads();                                 // 11. scene switch when a load is complete
}

void Engine::runFrames(int count, double dt) {
    for (int i = 0; i < count; ++i) frame(dt);
}

void Engine::runSeconds(double seconds, double dt) {
    int n = static_cast<int>(seconds / dt + 0.5);
    runFrames(n, dt);
}

void Engine::setApplicationPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    for (auto& s : systems_) s->onApplicationPause(paused);
    std::vector<Handle> all;
    for (auto& slot : components_)
        if (slot.ptr) all.push_back(slot.ptr->handle());
    for (Handle h : all)
        if (auto* b = dynamic_cast<Behaviour*>(resolve(h)))
            if (b->live_) b->onApplicationPause(paused);
}

// ---------------------------------------------------------------------------
// Phase lists.
namespace {
bool runsBefore(const Behaviour* a, const Behaviour* b) {
    int oa = a->classInfo().order, ob = b->classInfo().order;
    return oa != ob ? oa < ob : a->creationSeq() < b->creationSeq();
}
}  // namespace

void Engine::addToPhase(PhaseList& list, Behaviour* b) {
    if (list.iterating) {
        list.pending.push_back(b);
        return;
    }
    auto it = std::upper_bound(list.items.begin(), list.items.end(), b,
                               [](const Behaviour* x, const Behaviour* y) { return x && y ? runsBefore(x, y) : false; });
    if (list.holes) compact(list), it = std::upper_bound(list.items.begin(), list.items.end(), b, runsBefore);
    list.items.insert(it, b);
}

void Engine::removeFromPhase(PhaseList& list, Behaviour* b) {
    for (auto& p : list.items)
        if (p == b) { p = nullptr; list.holes = true; return; }
    auto it = std::find(list.pending.begin(), list.pending.end(), b);
    if (it != list.pending.end()) list.pending.erase(it);
}

void Engine::compact(PhaseList& list) {
    list.items.erase(std::remove(list.items.begin(), list.items.end(), nullptr), list.items.end());
    list.holes = false;
}

template <class Fn>
void Engine::runPhase(PhaseList& list, Fn fn) {
    list.iterating = true;
    const size_t n = list.items.size();
    Behaviour** items = list.items.data();
    for (size_t i = 0; i < n; ++i) {
        Behaviour* b = items[i];
        if (b && b->live_ && b->started_) fn(b);
    }
    list.iterating = false;
    if (list.holes) compact(list);
    if (!list.pending.empty()) {
        auto pending = std::move(list.pending);
        list.pending.clear();
        for (Behaviour* b : pending) addToPhase(list, b);
    }
}

void Engine::runStarts() {
    // Starts queued by other starts run in the same pass, still before any update.
    while (!pendingStarts_.empty()) {
        std::vector<Behaviour*> due;
        std::vector<Handle> queue;
        queue.swap(pendingStarts_);
        for (Handle h : queue)
            if (auto* b = static_cast<Behaviour*>(resolve(h))) {
                b->startQueued_ = false;
                if (b->live_ && !b->started_) due.push_back(b);
            }
        std::stable_sort(due.begin(), due.end(), runsBefore);
        std::vector<Handle> handles;
        for (auto* b : due) handles.push_back(b->handle());
        for (Handle h : handles) {
            auto* b = static_cast<Behaviour*>(resolve(h));
            if (!b || !b->live_ || b->started_) continue;
            b->started_ = true;
            b->start();
        }
    }
}

// ---------------------------------------------------------------------------
// Objects and components.
Component* Engine::resolve(Handle h) const {
    if (h.isNull() || h.index >= components_.size()) return nullptr;
    const ComponentSlot& s = components_[h.index];
    return s.gen == h.gen ? s.ptr : nullptr;
}

GameObject* Engine::resolveObject(Handle h) const {
    if (h.isNull() || h.index >= objects_.size()) return nullptr;
    const ObjectSlot& s = objects_[h.index];
    return s.gen == h.gen ? s.ptr.get() : nullptr;
}

GameObject* Engine::newObjectRaw(std::string name, Transform* parent, bool staged) {
    uint32_t idx = takeSlot(objects_, freeObjects_);
    ObjectSlot& slot = objects_[idx];
    slot.ptr.reset(new GameObject());
    GameObject* go = slot.ptr.get();
    go->handle_ = {idx, slot.gen};
    go->name_ = std::move(name);
    go->staged_ = staged;
    ++liveObjects_;
    auto t = std::make_unique<Transform>();
    attachComponent(go, std::move(t), false);
    go->transform_ = static_cast<Transform*>(go->components_.front().get());
    if (parent) {
        go->transform_->parent_ = parent;
        parent->children_.push_back(go->transform_);
        if (parent->gameObject().template_) go->template_ = true;
    } else if (!staged) {
        roots_.push_back(go);
    }
    return go;
}

void Engine::attachComponent(GameObject* go, std::unique_ptr<Component> c, bool runLifecycle) {
    uint32_t idx = takeSlot(components_, freeComponents_);
    ComponentSlot& slot = components_[idx];
    slot.ptr = c.get();
    c->handle_ = {idx, slot.gen};
    c->object_ = go;
    Component* raw = c.get();
    go->components_.push_back(std::move(c));
    if (auto* b = dynamic_cast<Behaviour*>(raw)) {
        b->seq_ = nextSeq_++;
        if (runLifecycle && go->activeInHierarchy_) {
            Handle h = b->handle();
            b->awoken_ = true;
            const ClassInfo& ci = b->classInfo();
            if (ci.hasUpdate) addToPhase(update_, b);
            if (ci.hasFixedUpdate) addToPhase(fixed_, b);
            if (ci.hasLateUpdate) addToPhase(late_, b);
            b->awake();
            b = static_cast<Behaviour*>(resolve(h));
            if (b && b->enabled_ && b->gameObject().activeInHierarchy_ && !b->destroyed_) {
                setLive(b, true);
                b->onEnable();
            }
        }
    }
}

Component* Engine::addComponentRaw(GameObject* go, const ClassInfo& info) {
    if (!info.create) return nullptr;
    auto c = info.create();
    Component* raw = c.get();
    attachComponent(go, std::move(c), false);
    return raw;
}

GameObject* Engine::createObject(std::string name, Transform* parent) {
    GameObject* go = newObjectRaw(std::move(name), parent, false);
    refreshActive(go);
    return go;
}

void Engine::setLive(Behaviour* b, bool live) {
    b->live_ = live;
    if (live && !b->started_ && !b->startQueued_) {
        b->startQueued_ = true;
        pendingStarts_.push_back(b->handle());
    }
}

void Engine::refreshActive(GameObject* go) {
    Transform* p = go->transform_->parent_;
    bool parentActive = p ? p->gameObject().activeInHierarchy_ : !(go->staged_ || go->template_);
    bool now = parentActive && go->activeSelf_ && !go->staged_ && !go->template_;
    if (now == go->activeInHierarchy_) return;
    if (now) activateTree(go);
    else deactivateTree(go);
}

void Engine::activateTree(GameObject* go) {
    go->activeInHierarchy_ = true;
    Handle self = go->handle();
    std::vector<Handle> comps;
    for (auto& c : go->components_) comps.push_back(c->handle());
    for (Handle h : comps) {
        auto* b = dynamic_cast<Behaviour*>(resolve(h));
        if (!b || b->destroyed_) continue;
        if (!resolveObject(self) || !go->activeInHierarchy_) return;
        if (!b->awoken_) {
            b->awoken_ = true;
            const ClassInfo& ci = b->classInfo();
            if (ci.hasUpdate) addToPhase(update_, b);
            if (ci.hasFixedUpdate) addToPhase(fixed_, b);
            if (ci.hasLateUpdate) addToPhase(late_, b);
            b->awake();
            b = static_cast<Behaviour*>(resolve(h));
            if (!b) continue;
        }
        if (b->enabled_ && !b->live_ && go->activeInHierarchy_ && !b->destroyed_) {
            setLive(b, true);
            b->onEnable();
        }
    }
    if (!resolveObject(self) || !go->activeInHierarchy_) return;
    std::vector<Handle> kids;
    for (Transform* c : go->transform_->children_) kids.push_back(c->gameObject().handle());
    for (Handle h : kids)
        if (GameObject* k = resolveObject(h))
            if (k->transform_->parent_ == go->transform_ && go->activeInHierarchy_) refreshActive(k);
}

void Engine::deactivateTree(GameObject* go) {
    go->activeInHierarchy_ = false;
    std::vector<Handle> comps;
    for (auto& c : go->components_) comps.push_back(c->handle());
    for (Handle h : comps) {
        auto* b = dynamic_cast<Behaviour*>(resolve(h));
        if (!b) continue;
        cancelAllTimers(b);
        if (b->live_) {
            setLive(b, false);
            b->onDisable();
        }
    }
    std::vector<Handle> kids;
    for (Transform* c : go->transform_->children_) kids.push_back(c->gameObject().handle());
    for (Handle h : kids)
        if (GameObject* k = resolveObject(h))
            if (k->activeInHierarchy_ && !go->activeInHierarchy_) deactivateTree(k);
}

void Engine::setBehaviourEnabled(Behaviour* b, bool on) {
    if (b->enabled_ == on) return;
    b->enabled_ = on;
    if (!b->awoken_ || !b->gameObject().activeInHierarchy_) return;
    if (on && !b->live_) {
        setLive(b, true);
        b->onEnable();
    } else if (!on && b->live_) {
        setLive(b, false);
        b->onDisable();
    }
}

void Engine::setParent(Transform* child, Transform* parent, bool worldPositionStays) {
    if (child->parent_ == parent) return;
    for (Transform* t = parent; t; t = t->parent_)
        if (t == child) {
            Log::error("cannot make '" + child->gameObject().name() + "' a child of its own descendant");
            return;
        }
    Vec3 wp = child->position();
    Quat wr = child->rotation();
    Vec3 ws = child->lossyScale();
    GameObject* go = &child->gameObject();
    if (child->parent_) {
        auto& sib = child->parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), child), sib.end());
    } else {
        removeRoot(go);
    }
    child->parent_ = parent;
    if (parent) parent->children_.push_back(child);
    else if (!go->staged_ && !go->template_) roots_.push_back(go);
    if (worldPositionStays) {
        child->setPosition(wp);
        child->setRotation(wr);
        Vec3 ps = parent ? parent->lossyScale() : Vec3::one();
        child->setLocalScale({ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z});
    } else {
        child->markDirty();
    }
    refreshActive(go);
}

void Engine::removeRoot(GameObject* go) {
    auto it = std::find(roots_.begin(), roots_.end(), go);
    if (it != roots_.end()) roots_.erase(it);
}

void Engine::dontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    if (object->transform_->parent_) {
        Log::warning("kept across loads: '" + object->name() + "' is moved to the top of the hierarchy");
        setParent(object->transform_, nullptr, true);
    }
    object->persistent_ = true;
}

GameObject* Engine::find(std::string_view path) const {
    if (path.empty()) return nullptr;
    size_t slash = path.find('/');
    std::string_view head = path.substr(0, slash);
    for (GameObject* r : roots_) {
        if (r->isDestroyed() || !r->activeInHierarchy_ || r->name() != head) continue;
        if (slash == std::string_view::npos) return r;
        Transform* t = r->transform().find(path.substr(slash + 1));
        if (t && t->gameObject().activeInHierarchy_) return &t->gameObject();
    }
    return nullptr;
}

GameObject* Engine::findWithTag(std::string_view tag) const {
    auto all = findAllWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> Engine::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    std::vector<const Transform*> stack;
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(&(*it)->transform());
    while (!stack.empty()) {
        const Transform* t = stack.back();
        stack.pop_back();
        const GameObject& g = t->gameObject();
        if (!g.activeInHierarchy_ || g.isDestroyed()) continue;
        if (g.tag() == tag) out.push_back(const_cast<GameObject*>(&g));
        for (auto it = t->children_.rbegin(); it != t->children_.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Copies.
namespace {
class MapCopy : public CopyContext {
public:
    std::unordered_map<uint64_t, Handle> objects, components;
    Handle mapObject(Handle h) const override {
        auto it = objects.find(h.key());
        return it == objects.end() ? h : it->second;
    }
    Handle mapComponent(Handle h) const override {
        auto it = components.find(h.key());
        return it == components.end() ? h : it->second;
    }
};
}  // namespace

GameObject* Engine::cloneHierarchy(const GameObject& original, Transform* parent, const Vec3* pos, const Quat* rot,
                                   bool keepStaged) {
    MapCopy map;
    std::vector<std::pair<const GameObject*, GameObject*>> pairs;
    // Build the copy staged (no callbacks), then wire fields, then activate.
    std::vector<std::pair<const GameObject*, Transform*>> stack{{&original, nullptr}};
    GameObject* root = nullptr;
    while (!stack.empty()) {
        auto [src, into] = stack.back();
        stack.pop_back();
        GameObject* dst = newObjectRaw(src->name(), into, true);
        if (!root) root = dst;
        dst->template_ = false;
        dst->tag_ = src->tag_;
        dst->layer_ = src->layer_;
        dst->activeSelf_ = src->activeSelf_;
        dst->transform_->localPos_ = src->transform_->localPos_;
        dst->transform_->localRot_ = src->transform_->localRot_;
        dst->transform_->localScale_ = src->transform_->localScale_;
        map.objects[src->handle().key()] = dst->handle();
        map.components[src->transform_->handle().key()] = dst->transform_->handle();
        for (size_t i = 1; i < src->components_.size(); ++i) {
            const Component* sc = src->components_[i].get();
            if (sc->isDestroyed()) continue;
            const ClassInfo& ci = sc->classInfo();
            Component* dc = addComponentRaw(dst, ci);
            if (!dc) continue;
            map.components[sc->handle().key()] = dc->handle();
            if (auto* sb = dynamic_cast<const Behaviour*>(sc)) static_cast<Behaviour*>(dc)->enabled_ = sb->enabled_;
        }
        pairs.emplace_back(src, dst);
        const auto& kids = src->transform_->children_;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({&(*it)->gameObject(), dst->transform_});
    }
    // Children are pushed in reverse, so each is created (and appended to its
    // parent) in its original order. Now copy the fields, remapping inner links.
    for (auto& [src, dst] : pairs) {
        for (size_t i = 1; i < src->components_.size(); ++i) {
            const Component* sc = src->components_[i].get();
            if (sc->isDestroyed()) continue;
            Component* dc = resolve(map.mapComponent(sc->handle()));
            if (!dc || dc == sc) continue;
            sc->classInfo().forEachField([&](const FieldInfo& f) { f.copy(*dc, *sc, map); });
        }
    }
    // Place the root.
    Transform* rt = root->transform_;
    if (parent) {
        rt->parent_ = parent;
        parent->children_.push_back(rt);
    }
    rt->markDirty();
    if (pos) rt->setPosition(*pos);
    if (rot) rt->setRotation(*rot);
    if (!keepStaged) unstage(root, parent == nullptr);
    return root;
}

void Engine::unstage(GameObject* root, bool asSceneRoot) {
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        g->staged_ = false;
        for (Transform* c : g->transform_->children_) stack.push_back(&c->gameObject());
    }
    if (asSceneRoot && !root->transform_->parent_) roots_.push_back(root);
    refreshActive(root);
}

void Engine::freeStaged(GameObject* root) {
    // Objects that never became active: no callbacks, just free them.
    std::vector<GameObject*> order;
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        order.push_back(g);
        for (Transform* c : g->transform_->children_) stack.push_back(&c->gameObject());
    }
    if (Transform* p = root->transform_->parent_) {
        auto& sib = p->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), root->transform_), sib.end());
    } else {
        removeRoot(root);
    }
    for (GameObject* g : order) freeObject(g);
}

GameObject* Engine::instantiate(const GameObject& original, Transform* parent) {
    if (parent) {
        Vec3 p = original.transform().localPosition();
        Quat r = original.transform().localRotation();
        GameObject* g = cloneHierarchy(original, parent, nullptr, nullptr);
        g->transform_->localPos_ = p;
        g->transform_->localRot_ = r;
        g->transform_->markDirty();
        return g;
    }
    Vec3 p = original.transform().position();
    Quat r = original.transform().rotation();
    return cloneHierarchy(original, nullptr, &p, &r);
}

GameObject* Engine::instantiate(const GameObject& original, const Vec3& position, const Quat& rotation, Transform* parent) {
    return cloneHierarchy(original, parent, &position, &rotation);
}

// ---------------------------------------------------------------------------
// Destruction.
void Engine::markDestroyed(GameObject* go) {
    go->destroyed_ = true;
    for (Transform* c : go->transform_->children_) markDestroyed(&c->gameObject());
}

void Engine::destroy(GameObject* object, float delay) {
    if (!object) return;
    if (object->template_) {
        Log::error("a template cannot be destroyed: '" + object->name() + "'");
        return;
    }
    if (delay > 0) {
        uint32_t id = gameWheel_.add(Time::time() + delay, 0);
        if (gameRecords_.size() <= id) gameRecords_.resize(id + 1);
        gameRecords_[id] = TimerRecord{TimerKind::DestroyObject, object->handle(), nullptr, 0, 0, 0, 0};
        return;
    }
    if (object->destroyed_ && std::find(destroyQueue_.begin(), destroyQueue_.end(), object->handle()) != destroyQueue_.end())
        return;
    markDestroyed(object);
    destroyQueue_.push_back(object->handle());
}

void Engine::destroy(Component* component, float delay) {
    if (!component) return;
    if (dynamic_cast<Transform*>(component)) {
        Log::error("a transform cannot be destroyed on its own; destroy its object");
        return;
    }
    if (delay > 0) {
        uint32_t id = gameWheel_.add(Time::time() + delay, 0);
        if (gameRecords_.size() <= id) gameRecords_.resize(id + 1);
        gameRecords_[id] = TimerRecord{TimerKind::DestroyComponent, component->handle(), nullptr, 0, 0, 0, 0};
        return;
    }
    if (component->destroyed_) return;
    component->destroyed_ = true;
    destroyComponentQueue_.push_back(component->handle());
}

void Engine::destroyImmediate(GameObject* object) {
    if (object && !object->template_) destroyNow(object);
}

void Engine::destroyImmediate(Component* component) {
    if (!component || dynamic_cast<Transform*>(component)) return;
    destroyComponentNow(component);
}

void Engine::flushDestroyed() {
    inFlush_ = true;
    while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
        std::vector<Handle> comps;
        comps.swap(destroyComponentQueue_);
        for (Handle h : comps)
            if (Component* c = resolve(h)) destroyComponentNow(c);
        std::vector<Handle> objs;
        objs.swap(destroyQueue_);
        for (Handle h : objs)
            if (GameObject* g = resolveObject(h)) destroyNow(g);
    }
    inFlush_ = false;
}

void Engine::destroyNow(GameObject* go) {
    Handle h = go->handle();
    markDestroyed(go);
    // Leave the hierarchy first: disable callbacks run with the object detached.
    if (go->activeInHierarchy_) deactivateTree(go);
    go = resolveObject(h);
    if (!go) return;
    std::vector<GameObject*> order;
    std::vector<GameObject*> stack{go};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        order.push_back(g);
        for (Transform* c : g->transform_->children_) stack.push_back(&c->gameObject());
    }
    std::vector<Handle> handles;
    for (GameObject* g : order) handles.push_back(g->handle());
    for (Handle oh : handles) {
        GameObject* g = resolveObject(oh);
        if (!g) continue;
        std::vector<Handle> comps;
        for (auto& c : g->components_) comps.push_back(c->handle());
        for (Handle ch : comps)
            if (auto* b = dynamic_cast<Behaviour*>(resolve(ch))) {
                cancelAllTimers(b);
                stopAllCoroutines(b);
                if (b->awoken_) {
                    b->awoken_ = false;
                    b->onDestroy();
                }
            }
    }
    go = resolveObject(h);
    if (!go) return;
    if (Transform* p = go->transform_->parent_) {
        auto& sib = p->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), go->transform_), sib.end());
        go->transform_->parent_ = nullptr;
    } else {
        removeRoot(go);
    }
    for (Handle oh : handles)
        if (GameObject* g = resolveObject(oh)) freeObject(g);
}

// Frees an object's components and its slot; no callbacks (they ran before).
void Engine::freeObject(GameObject* g) {
    for (auto& c : g->components_) freeComponent(c.get());
    g->components_.clear();
    uint32_t idx = g->handle_.index;
    ObjectSlot& os = objects_[idx];
    os.ptr.reset();  // g is gone from here on
    retireGeneration(os.gen);
    freeObjects_.push_back(idx);
    --liveObjects_;
}

void Engine::freeComponent(Component* c) {
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        cancelAllTimers(b);
        stopAllCoroutines(b);
        removeFromPhase(update_, b);
        removeFromPhase(fixed_, b);
        removeFromPhase(late_, b);
    }
    ComponentSlot& s = components_[c->handle_.index];
    s.ptr = nullptr;
    retireGeneration(s.gen);
    freeComponents_.push_back(c->handle_.index);
}

void Engine::destroyComponentNow(Component* c) {
    Handle h = c->handle();
    c->destroyed_ = true;
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        cancelAllTimers(b);
        stopAllCoroutines(b);
        if (b->live_) {
            setLive(b, false);
            b->onDisable();
        }
        if (!resolve(h)) return;
        if (b->awoken_) {
            b->awoken_ = false;
            b->onDestroy();
        }
    }
    c = resolve(h);
    if (!c) return;
    GameObject* go = c->object_;
    freeComponent(c);
    auto& list = go->components_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == c) { list.erase(it); break; }
}

// ---------------------------------------------------------------------------
// Delayed calls and timed sequences.
uint32_t Engine::addInvoke(Behaviour* b, std::string_view method, double delay, double rate) {
    const MethodInfo* m = b->classInfo().findMethod(method);
    if (!m) {
        Log::error("delayed call of unknown method '" + std::string(method) + "' on " + b->className() + " of '" +
                   b->gameObject().name() + "'");
        return UINT32_MAX;
    }
    if (!b->gameObject().activeInHierarchy_) return UINT32_MAX;  // nothing runs on an inactive object
    uint32_t id = gameWheel_.add(Time::time() + std::max(0.0, delay), 0);
    if (gameRecords_.size() <= id) gameRecords_.resize(id + 1);
    gameRecords_[id] = TimerRecord{TimerKind::Invoke, b->handle(), m, rate, 0, 0, 0};
    trackInvoke(b, id);
    return id;
}

void Engine::trackInvoke(Behaviour* b, uint32_t id) {
    gameRecords_[id].ownerSlot = static_cast<uint32_t>(b->timers_.size());
    b->timers_.push_back(id);
}

void Engine::untrackInvoke(Behaviour* b, uint32_t id) {
    uint32_t slot = gameRecords_[id].ownerSlot;
    auto& t = b->timers_;
    if (slot >= t.size() || t[slot] != id) return;
    uint32_t last = t.back();
    t[slot] = last;
    gameRecords_[last].ownerSlot = slot;
    t.pop_back();
}

void Engine::cancelInvokes(Behaviour* b, std::string_view method, bool all) {
    auto& t = b->timers_;
    size_t keep = 0;
    for (uint32_t id : t) {
        if (gameWheel_.alive(id) && gameRecords_[id].owner == b->handle() &&
            (all || (gameRecords_[id].method && gameRecords_[id].method->name == method))) {
            gameWheel_.cancel(id);
            continue;
        }
        if (gameWheel_.alive(id) && gameRecords_[id].owner == b->handle()) {
            gameRecords_[id].ownerSlot = static_cast<uint32_t>(keep);
            t[keep++] = id;
        }
    }
    t.resize(keep);
}

bool Engine::isInvoking(const Behaviour* b, std::string_view method, bool any) const {
    for (uint32_t id : b->timers_)
        if (gameWheel_.alive(id) && gameRecords_[id].kind == TimerKind::Invoke && gameRecords_[id].owner == b->handle() &&
            (any || (gameRecords_[id].method && gameRecords_[id].method->name == method)))
            return true;
    return false;
}

void Engine::cancelAllTimers(Behaviour* b) {
    cancelInvokes(b, {}, true);
    stopAllCoroutines(b);
}

Engine::CoroutineSlot* Engine::coroutineSlot(uint64_t id) {
    uint32_t idx = static_cast<uint32_t>(id & kIndexMask);
    uint32_t gen = static_cast<uint32_t>(id >> 32);
    if (idx >= coroutines_.size()) return nullptr;
    CoroutineSlot& s = coroutines_[idx];
    return (s.used && s.gen == gen) ? &s : nullptr;
}

uint64_t Engine::startCoroutine(Behaviour* b, Task task) {
    if (!task.valid()) return 0;
    if (!b->gameObject().activeInHierarchy_ || b->destroyed_) {
        Log::warning("timed sequence not started: '" + b->gameObject().name() + "' is inactive");
        return 0;  // the task is destroyed with its frame
    }
    uint32_t idx = takeSlot(coroutines_, freeCoroutines_);
    CoroutineSlot& s = coroutines_[idx];
    s.h = task.release();
    s.owner = b->handle();
    s.used = true;
    s.killed = false;
    s.running = false;
    s.token = 0;
    uint64_t id = packId(idx, s.gen);
    s.h.promise().id = id;
    b->coroutines_.push_back(id);
    resumeCoroutine(id, 0);
    return id;
}

void Engine::resumeCoroutine(uint64_t id, uint64_t token) {
    CoroutineSlot* s = coroutineSlot(id);
    if (!s || s->killed || s->token != token || s->running) return;
    if (!resolve(s->owner)) { stopCoroutine(id); return; }
    s->running = true;
    Task::Handle h = s->h;
    h.resume();
    s = coroutineSlot(id);  // the slot vector may have grown
    if (!s) return;
    s->running = false;
    if (s->killed || h.done()) {
        uint32_t idx = static_cast<uint32_t>(id & kIndexMask);
        h.destroy();
        s->h = {};
        s->used = false;
        retireGeneration(s->gen);
        freeCoroutines_.push_back(idx);
        if (auto* b = static_cast<Behaviour*>(resolve(s->owner))) {
            auto& v = b->coroutines_;
            v.erase(std::remove(v.begin(), v.end(), id), v.end());
        }
    }
}

void Engine::stopCoroutine(uint64_t id) {
    CoroutineSlot* s = coroutineSlot(id);
    if (!s) return;
    if (s->running) {  // it is stopping itself: freed when it suspends
        s->killed = true;
        return;
    }
    uint32_t idx = static_cast<uint32_t>(id & kIndexMask);
    Handle owner = s->owner;
    Task::Handle h = s->h;
    s->h = {};
    s->used = false;
    retireGeneration(s->gen);
    freeCoroutines_.push_back(idx);
    if (h) h.destroy();
    if (auto* b = static_cast<Behaviour*>(resolve(owner))) {
        auto& v = b->coroutines_;
        v.erase(std::remove(v.begin(), v.end(), id), v.end());
    }
}

void Engine::stopAllCoroutines(Behaviour* b) {
    auto ids = b->coroutines_;
    for (uint64_t id : ids) stopCoroutine(id);
    b->coroutines_.clear();
}

void Engine::coWaitGame(uint64_t id, double seconds) {
    CoroutineSlot* s = coroutineSlot(id);
    if (!s) return;
    uint64_t tok = ++s->token;
    uint32_t t = gameWheel_.add(Time::time() + std::max(0.0, seconds), 0);
    if (gameRecords_.size() <= t) gameRecords_.resize(t + 1);
    gameRecords_[t] = TimerRecord{TimerKind::Coroutine, s->owner, nullptr, 0, id, tok, 0};
}

void Engine::coWaitReal(uint64_t id, double seconds) {
    CoroutineSlot* s = coroutineSlot(id);
    if (!s) return;
    uint64_t tok = ++s->token;
    uint32_t t = realWheel_.add(Time::realtimeSinceStartup() + std::max(0.0, seconds), 0);
    if (realRecords_.size() <= t) realRecords_.resize(t + 1);
    realRecords_[t] = {id, tok};
}

void Engine::coWaitNextFrame(uint64_t id) {
    if (CoroutineSlot* s = coroutineSlot(id)) nextFrame_.push_back({id, ++s->token, {}});
}

void Engine::coWaitEndOfFrame(uint64_t id) {
    if (CoroutineSlot* s = coroutineSlot(id)) endOfFrame_.push_back({id, ++s->token, {}});
}

void Engine::coWaitUntil(uint64_t id, std::function<bool()> cond) {
    if (CoroutineSlot* s = coroutineSlot(id)) conditions_.push_back({id, ++s->token, std::move(cond)});
}

void Engine::processTimers() {
    // Game-time timers: delayed calls, sequence waits, delayed destruction, in due order.
    // Collected into a local buffer (handlers schedule new timers while it is
    // walked); its capacity is handed back for the next frame.
    std::vector<TimerWheel::Due> due;
    due.swap(dueScratch_);
    due.clear();
    gameWheel_.collect(Time::time(), due);
    for (const auto& d : due) {
        if (!gameWheel_.alive(d.entry)) {
            gameWheel_.release(d.entry);
            continue;
        }
        TimerRecord rec = gameRecords_[d.entry];
        switch (rec.kind) {
            case TimerKind::Invoke: {
                auto* b = static_cast<Behaviour*>(resolve(rec.owner));
                if (!b || !b->gameObject().activeInHierarchy_) {
                    gameWheel_.release(d.entry);
                    break;
                }
                if (rec.rate > 0) {
                    // Keep the rhythm: the next call is due one period after this one was.
                    gameWheel_.reschedule(d.entry, d.at + rec.rate);
                } else {
                    untrackInvoke(b, d.entry);
                    gameWheel_.release(d.entry);
                }
                rec.method->call(*b, Arg::none());
                break;
            }
            case TimerKind::Coroutine:
                gameWheel_.release(d.entry);
                resumeCoroutine(rec.coroutine, rec.token);
                break;
            case TimerKind::DestroyObject:
                gameWheel_.release(d.entry);
                if (GameObject* g = resolveObject(rec.owner)) destroy(g);
                break;
            case TimerKind::DestroyComponent:
                gameWheel_.release(d.entry);
                if (Component* c = resolve(rec.owner)) destroy(c);
                break;
        }
    }
    // Real-time waits.
    due.clear();
    realWheel_.collect(Time::realtimeSinceStartup(), due);
    for (const auto& d : due) {
        bool alive = realWheel_.alive(d.entry);
        auto rec = realRecords_[d.entry];
        realWheel_.release(d.entry);
        if (alive) resumeCoroutine(rec.first, rec.second);
    }
    // One-frame waits registered before this phase.
    {
        std::vector<Waiter> w;
        w.swap(nextFrame_);
        for (auto& x : w) resumeCoroutine(x.id, x.token);
    }
    due.clear();
    if (dueScratch_.capacity() < due.capacity()) dueScratch_.swap(due);
    // Conditions.
    {
        std::vector<Waiter> w;
        w.swap(conditions_);
        for (auto& x : w) {
            CoroutineSlot* s = coroutineSlot(x.id);
            if (!s || s->killed || s->token != x.token) continue;
            if (x.cond()) resumeCoroutine(x.id, x.token);
            else conditions_.push_back(std::move(x));
        }
    }
}

bool Engine::callMethod(Component& c, std::string_view method, const Arg& arg, bool logMissing) {
    const MethodInfo* m = c.classInfo().findMethod(method);
    if (!m) {
        if (logMissing)
            Log::error("no method '" + std::string(method) + "' on " + c.className() + " of '" + c.gameObject().name() + "'");
        return false;
    }
    return m->call(c, arg);
}

// ---------------------------------------------------------------------------
// Coroutine entry points used by the waits.
namespace coro {
void waitGameSeconds(uint64_t id, double s) { Engine::current().coWaitGame(id, s); }
void waitRealSeconds(uint64_t id, double s) { Engine::current().coWaitReal(id, s); }
void waitNextFrame(uint64_t id) { Engine::current().coWaitNextFrame(id); }
void waitEndOfFrame(uint64_t id) { Engine::current().coWaitEndOfFrame(id); }
void waitUntil(uint64_t id, std::function<bool()> c) { Engine::current().coWaitUntil(id, std::move(c)); }
}  // namespace coro

void startTaskOn(Component& c, Task task) {
    if (auto* b = dynamic_cast<Behaviour*>(&c)) b->startCoroutine(std::move(task));
}

}  // namespace engine
