/*
 * Keeps a scene's objects and components in slot tables and drives its behaviours through awake,
 * enable, start, disable and destroy. Slots are reached through handles that pair an index with
 * the slot's generation. Callbacks can destroy or reparent things, so loops that call them gather
 * handles first and resolve each one just before use. Activation flows down the transform tree
 * from refreshActive, feeding the phase lists and the queue that runStarts drains. A delay-free
 * destroy only flags and queues until flushDestroyed runs, while destroyImmediate acts at once.
 * Copies are built staged, outside the active scene, and woken once their fields are wired.
 */
#include "platform/ObjectStore.h"

#include <algorithm>
#include <unordered_map>

#include "platform/Log.h"
#include "platform/Reflection.h"
#include "platform/Scheduler.h"
#include "platform/Slots.h"

namespace engine {

// Does not call destroyAll, which is the path that gives the scene's roots their onDisable and
// onDestroy callbacks.
ObjectStore::~ObjectStore() = default;

// ---------------------------------------------------------------------------
// Phase lists.
namespace {
// A lower class order runs first, and creation sequence breaks ties: order -10 precedes order 0,
// and of two behaviours with order 0, sequence 3 precedes sequence 7. Sequence numbers differ
// between behaviours, so the order is total and repeatable.
bool runsBefore(const Behaviour* a, const Behaviour* b) {
    int oa = a->classInfo().order, ob = b->classInfo().order;
    return oa != ob ? oa < ob : a->creationSeq() < b->creationSeq();
}
}  // namespace

// Keeps the list sorted by runsBefore. While the list is being walked, an insert would shift
// entries under the walker, so the newcomer waits in pending until addPending merges it.
void ObjectStore::addToPhase(PhaseList& list, Behaviour* b) {
    if (list.iterating) {
        list.pending.push_back(b);
        return;
    }
    // The list may still hold nulls left by removeFromPhase, so this comparison has to tolerate
    // them.
    auto it = std::upper_bound(list.items.begin(), list.items.end(), b,
                               [](const Behaviour* x, const Behaviour* y) { return x && y ? runsBefore(x, y) : false; });
    // The comma puts both steps under the if. Compacting moves entries and invalidates the first
    // iterator, so the search is repeated; with the nulls gone, plain runsBefore will do.
    if (list.holes) compact(list), it = std::upper_bound(list.items.begin(), list.items.end(), b, runsBefore);
    list.items.insert(it, b);
}

// Blanks the entry rather than erasing it, so the other entries keep their positions even if the
// list is being walked. The holes flag leaves the real removal to compact. A behaviour not yet
// merged is taken out of pending instead.
void ObjectStore::removeFromPhase(PhaseList& list, Behaviour* b) {
    for (auto& p : list.items)
        if (p == b) { p = nullptr; list.holes = true; return; }
    auto it = std::find(list.pending.begin(), list.pending.end(), b);
    if (it != list.pending.end()) list.pending.erase(it);
}

void ObjectStore::compact(PhaseList& list) {
    list.items.erase(std::remove(list.items.begin(), list.items.end(), nullptr), list.items.end());
    list.holes = false;
}

// Call this once iterating is off; otherwise addToPhase puts each behaviour straight back into
// pending. The entries are moved out first because that same vector may be appended to during the
// loop.
void ObjectStore::addPending(PhaseList& list) {
    auto pending = std::move(list.pending);
    list.pending.clear();
    for (Behaviour* b : pending) addToPhase(list, b);
}

void ObjectStore::runStarts() {
    // Starts queued by other starts run in the same pass, still before any update.
    while (!pendingStarts_.empty()) {
        std::vector<Behaviour*> due;
        std::vector<Handle> queue;
        // Swapping empties the member queue, so starts requested by the callbacks below collect
        // there for the next turn of the outer loop.
        queue.swap(pendingStarts_);
        for (Handle h : queue)
            if (auto* b = static_cast<Behaviour*>(resolve(h))) {
                // Cleared even when the behaviour is skipped for not being live, so that going
                // live again later can queue it anew.
                b->startQueued_ = false;
                if (b->live_ && !b->started_) due.push_back(b);
            }
        std::stable_sort(due.begin(), due.end(), runsBefore);
        // Pointers in due hold only until the first start() runs, since a start may destroy a
        // behaviour later in the batch. Going back to handles lets each be checked again, along
        // with whether it is still live.
        std::vector<Handle> handles;
        for (auto* b : due) handles.push_back(b->handle());
        for (Handle h : handles) {
            auto* b = static_cast<Behaviour*>(resolve(h));
            if (!b || !b->live_ || b->started_) continue;
            // Set before the call so that nothing start() triggers can queue or run it a second
            // time.
            b->started_ = true;
            b->start();
        }
    }
}

void ObjectStore::applicationPaused(bool paused) {
    // Handles are collected up front because a pause callback may add or remove components and so
    // change components_ in mid-loop.
    std::vector<Handle> all;
    for (auto& slot : components_)
        if (slot.ptr) all.push_back(slot.ptr->handle());
    for (Handle h : all)
        if (auto* b = dynamic_cast<Behaviour*>(resolve(h)))
            if (b->live_) b->onApplicationPause(paused);
}

// ---------------------------------------------------------------------------
// Objects and components.
GameObject* ObjectStore::newObjectRaw(std::string name, Transform* parent, bool staged) {
    uint32_t idx = slots::take(objects_, freeObjects_);
    ObjectSlot& slot = objects_[idx];
    slot.ptr.reset(new GameObject());
    GameObject* go = slot.ptr.get();
    go->handle_ = {idx, slot.gen};
    go->name_ = std::move(name);
    go->staged_ = staged;
    ++liveObjects_;
    // The transform is attached before anything else, so it sits at index 0 of components_.
    // cloneHierarchy relies on this when it starts its component loops at 1.
    auto t = std::make_unique<Transform>();
    attachComponent(go, std::move(t), false);
    go->transform_ = static_cast<Transform*>(go->components_.front().get());
    if (parent) {
        go->transform_->parent_ = parent;
        parent->children_.push_back(go->transform_);
        // Template status spreads to objects created under a template, which keeps refreshActive
        // from ever activating them.
        if (parent->gameObject().template_) go->template_ = true;
    } else if (!staged) {
        // A staged object without a parent stays out of roots_, so find and the tag searches
        // cannot reach it until unstage adds it.
        roots_.push_back(go);
    }
    return go;
}

void ObjectStore::attachComponent(GameObject* go, std::unique_ptr<Component> c, bool runLifecycle) {
    uint32_t idx = slots::take(components_, freeComponents_);
    ComponentSlot& slot = components_[idx];
    // The slot holds a plain pointer for lookup, while ownership goes to the object's components_.
    // freeComponent must therefore clear the slot before the owning pointer is dropped.
    slot.ptr = c.get();
    c->handle_ = {idx, slot.gen};
    c->object_ = go;
    Component* raw = c.get();
    go->components_.push_back(std::move(c));
    if (auto* b = dynamic_cast<Behaviour*>(raw)) {
        b->seq_ = nextSeq_++;
        if (runLifecycle && go->activeInHierarchy_) wake(b);
    }
}

Component* ObjectStore::addComponentRaw(GameObject* go, const ClassInfo& info) {
    // A class without a create function cannot be built, and callers must expect null;
    // cloneHierarchy skips such components. The new component is not woken here, even on an active
    // object.
    if (!info.create) return nullptr;
    auto c = info.create();
    Component* raw = c.get();
    attachComponent(go, std::move(c), false);
    return raw;
}

GameObject* ObjectStore::createObject(std::string name, Transform* parent) {
    // Creation leaves the object inactive, and refreshActive then switches it on if its parent, or
    // the scene itself for a root, allows it.
    GameObject* go = newObjectRaw(std::move(name), parent, false);
    refreshActive(go);
    return go;
}

// ---------------------------------------------------------------------------
// Activation.
void ObjectStore::setLive(Behaviour* b, bool live) {
    // Queues start() at most once at a time. If a behaviour is enabled, disabled and enabled again
    // before runStarts, startQueued_ is still set from the first time, so no second entry is
    // added.
    b->live_ = live;
    if (live && !b->started_ && !b->startQueued_) {
        b->startQueued_ = true;
        pendingStarts_.push_back(b->handle());
    }
}

void ObjectStore::goLive(Behaviour* b) {
    // The flag and the queued start come before the callback, so onEnable already sees the
    // behaviour as live and may itself disable it.
    setLive(b, true);
    b->onEnable();
}

void ObjectStore::leaveLive(Behaviour* b) {
    setLive(b, false);
    b->onDisable();
}

// A behaviour whose object is active in the hierarchy: awake() the first time
// (it joins its phase lists just before), then onEnable() if it is enabled
// and still there, still active and not yet live after whatever awake() did.
void ObjectStore::wake(Behaviour* b) {
    if (!b->awoken_) {
        Handle h = b->handle();
        // Set before awake() so that a nested activation from inside the callback cannot awake it
        // twice.
        b->awoken_ = true;
        const ClassInfo& ci = b->classInfo();
        if (ci.hasUpdate) addToPhase(update_, b);
        if (ci.hasFixedUpdate) addToPhase(fixed_, b);
        if (ci.hasLateUpdate) addToPhase(late_, b);
        b->awake();
        // awake() may have destroyed the behaviour, so the old pointer is not touched until the
        // handle resolves again.
        b = static_cast<Behaviour*>(resolve(h));
        if (!b) return;
    }
    if (b->enabled_ && !b->live_ && b->gameObject().activeInHierarchy_ && !b->destroyed_) goLive(b);
}

// Recomputes whether the object is active from its parent's state and its own flags, and acts only
// on a change. An object with activeSelf_ set under an inactive parent stays inactive, and its
// callbacks wait until the parent is activated.
void ObjectStore::refreshActive(GameObject* go) {
    Transform* p = go->transform_->parent_;
    bool parentActive = p ? p->gameObject().activeInHierarchy_ : !(go->staged_ || go->template_);
    bool now = parentActive && go->activeSelf_ && !go->staged_ && !go->template_;
    if (now == go->activeInHierarchy_) return;
    if (now) activateTree(go);
    else deactivateTree(go);
}

void ObjectStore::activateTree(GameObject* go) {
    // Set before any callback, because wake checks this flag before enabling a behaviour.
    go->activeInHierarchy_ = true;
    Handle self = go->handle();
    std::vector<Handle> comps;
    for (auto& c : go->components_) comps.push_back(c->handle());
    for (Handle h : comps) {
        auto* b = dynamic_cast<Behaviour*>(resolve(h));
        if (!b || b->destroyed_) continue;
        // An earlier wake may have destroyed this object or switched it off. Either way the
        // remaining behaviours must not be woken, so the walk ends.
        if (!resolveObject(self) || !go->activeInHierarchy_) return;
        wake(b);
    }
    if (!resolveObject(self) || !go->activeInHierarchy_) return;
    std::vector<Handle> kids;
    // Children are activated after the object's own behaviours, so a parent's awake and onEnable
    // run before those of its children.
    for (Transform* c : go->transform_->children_) kids.push_back(c->gameObject().handle());
    for (Handle h : kids)
        if (GameObject* k = resolveObject(h))
            if (k->transform_->parent_ == go->transform_ && go->activeInHierarchy_) refreshActive(k);
}

void ObjectStore::deactivateTree(GameObject* go) {
    go->activeInHierarchy_ = false;
    std::vector<Handle> comps;
    for (auto& c : go->components_) comps.push_back(c->handle());
    for (Handle h : comps) {
        auto* b = dynamic_cast<Behaviour*>(resolve(h));
        if (!b) continue;
        // Scheduled work is dropped for disabled behaviours too, not just for live ones.
        scheduler_.cancelAll(b);
        if (b->live_) leaveLive(b);
    }
    std::vector<Handle> kids;
    for (Transform* c : go->transform_->children_) kids.push_back(c->gameObject().handle());
    for (Handle h : kids)
        if (GameObject* k = resolveObject(h))
            if (k->activeInHierarchy_ && !go->activeInHierarchy_) deactivateTree(k);
}

void ObjectStore::setBehaviourEnabled(Behaviour* b, bool on) {
    if (b->enabled_ == on) return;
    b->enabled_ = on;
    // Before awake, or on an inactive object, only the flag is recorded; wake reads enabled_ when
    // the object becomes active.
    if (!b->awoken_ || !b->gameObject().activeInHierarchy_) return;
    if (on && !b->live_) goLive(b);
    else if (!on && b->live_) leaveLive(b);
}

// ---------------------------------------------------------------------------
// The hierarchy.
void ObjectStore::removeRoot(GameObject* go) {
    auto it = std::find(roots_.begin(), roots_.end(), go);
    if (it != roots_.end()) roots_.erase(it);
}

// Takes an object out of its parent's children, or out of the roots.
void ObjectStore::detach(GameObject* go) {
    Transform* t = go->transform_;
    if (Transform* p = t->parent_) {
        auto& sib = p->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), t), sib.end());
        t->parent_ = nullptr;
    } else {
        removeRoot(go);
    }
}

void ObjectStore::setParent(Transform* child, Transform* parent, bool worldPositionStays) {
    if (child->parent_ == parent) return;
    ++reparents_;
    // Walks up from the new parent; meeting the child on the way means the move would close a
    // loop. A null parent skips the walk.
    for (Transform* t = parent; t; t = t->parent_)
        if (t == child) {
            Log::error("cannot make '" + child->gameObject().name() + "' a child of its own descendant");
            return;
        }
    // The world pose must be read before detach, as it depends on the old parent chain.
    Vec3 wp = child->position();
    Quat wr = child->rotation();
    Vec3 ws = child->lossyScale();
    GameObject* go = &child->gameObject();
    detach(go);
    child->parent_ = parent;
    if (parent) parent->children_.push_back(child);
    else if (!go->staged_ && !go->template_) roots_.push_back(go);
    if (worldPositionStays) {
        child->setPosition(wp);
        child->setRotation(wr);
        // Local scale is world scale divided by the parent's, axis by axis: world 6 under a parent
        // of 2 gives local 3. An axis where the parent's scale is 0 takes the world value,
        // avoiding a division by zero.
        Vec3 ps = parent ? parent->lossyScale() : Vec3::one();
        child->setLocalScale({ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y, ps.z != 0 ? ws.z / ps.z : ws.z});
    } else {
        child->markDirty();
    }
    refreshActive(go);
}

// Matches the part before the first slash against active roots and hands the rest to
// Transform::find. For "A/B/C" the head is "A" and the rest "B/C". Several roots may share a name,
// so a failed lookup under one moves on to the next.
GameObject* ObjectStore::find(std::string_view path) const {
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

GameObject* ObjectStore::findWithTag(std::string_view tag) const {
    auto all = findAllWithTag(tag);
    return all.empty() ? nullptr : all.front();
}

std::vector<GameObject*> ObjectStore::findAllWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    std::vector<const Transform*> stack;
    // Pushing in reverse makes the stack pop in scene order, so results come out parent first,
    // then children from first to last. findWithTag therefore returns the earliest match in that
    // order.
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(&(*it)->transform());
    while (!stack.empty()) {
        const Transform* t = stack.back();
        stack.pop_back();
        const GameObject& g = t->gameObject();
        // Skipping the object here also skips everything below it, as its children are never
        // pushed.
        if (!g.activeInHierarchy_ || g.isDestroyed()) continue;
        if (g.tag() == tag) out.push_back(const_cast<GameObject*>(&g));
        for (auto it = t->children_.rbegin(); it != t->children_.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

// ---------------------------------------------------------------------------
// Copies.
namespace {
// Translates handles while fields are copied. A link to something inside the copied hierarchy
// becomes a link to its counterpart; a link to anything outside is returned unchanged, so original
// and copy share that target.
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

// `root` and everything below it, parents before children.
std::vector<GameObject*> hierarchyOf(GameObject* root) {
    // Children are pushed in order and popped from the end, so siblings come out last to first.
    // Callers may rely only on parents preceding their children.
    std::vector<GameObject*> order;
    std::vector<GameObject*> stack{root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        order.push_back(g);
        for (Transform* c : g->transform().children()) stack.push_back(&c->gameObject());
    }
    return order;
}
}  // namespace

// Works in two passes because a field may refer to an object that has not been created yet. The
// first pass builds the objects and fills the handle map, and the second copies fields through it.
// Nothing wakes until unstage, so awake() sees complete fields.
GameObject* ObjectStore::cloneHierarchy(const GameObject& original, Transform* parent, const Vec3* pos, const Quat* rot,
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
        // The copy of a template is an ordinary object, which is what allows it to be activated
        // later.
        dst->template_ = false;
        dst->tag_ = src->tag_;
        dst->layer_ = src->layer_;
        dst->activeSelf_ = src->activeSelf_;
        dst->transform_->localPos_ = src->transform_->localPos_;
        dst->transform_->localRot_ = src->transform_->localRot_;
        dst->transform_->localScale_ = src->transform_->localScale_;
        map.objects[src->handle().key()] = dst->handle();
        map.components[src->transform_->handle().key()] = dst->transform_->handle();
        // Index 0 is the transform, which newObjectRaw already made and whose local values were
        // copied above.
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
            // A component that could not be created has no map entry, so its own handle comes back
            // and resolves to the source. The comparison stops it from being copied onto itself.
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
    // Set after the parent link, because these are world values that have to be converted against
    // the final parent.
    if (pos) rt->setPosition(*pos);
    if (rot) rt->setRotation(*rot);
    if (!keepStaged) unstage(root, parent == nullptr);
    return root;
}

GameObject* ObjectStore::cloneStaged(const GameObject& original, Transform* parent) {
    return cloneHierarchy(original, parent, nullptr, nullptr, /*keepStaged=*/true);
}

void ObjectStore::unstage(GameObject* root, bool asSceneRoot) {
    // Flags are cleared on the whole tree before refreshActive, since a child still marked staged
    // would refuse to activate. The root also joins roots_ first, so its awake callbacks can
    // already find it by name.
    for (GameObject* g : hierarchyOf(root)) g->staged_ = false;
    if (asSceneRoot && !root->transform_->parent_) roots_.push_back(root);
    refreshActive(root);
}

// Only sets flags; it neither deactivates the tree nor takes it out of roots_.
void ObjectStore::makeTemplate(GameObject* root) {
    for (GameObject* g : hierarchyOf(root)) {
        g->template_ = true;
        g->staged_ = false;
    }
}

void ObjectStore::freeStaged(GameObject* root) {
    // The list is taken before anything is freed, because walking the tree needs its transforms.
    // No onDisable or onDestroy is called on this path.
    std::vector<GameObject*> order = hierarchyOf(root);
    detach(root);
    for (GameObject* g : order) freeObject(g);
}

GameObject* ObjectStore::instantiate(const GameObject& original, Transform* parent) {
    // With a parent, the copy keeps the original's local position and rotation. Without one it
    // takes the world values: an original at local x 1 under an unrotated, unscaled parent at x 5
    // is copied to x 6.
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

GameObject* ObjectStore::instantiate(const GameObject& original, const Vec3& position, const Quat& rotation,
                                     Transform* parent) {
    return cloneHierarchy(original, parent, &position, &rotation);
}

// ---------------------------------------------------------------------------
// Destruction.
void ObjectStore::markDestroyed(GameObject* go) {
    // Flags the whole subtree at once, so searches stop returning it before the queue is flushed.
    go->destroyed_ = true;
    for (Transform* c : go->transform_->children_) markDestroyed(&c->gameObject());
}

void ObjectStore::destroy(GameObject* object, float delay) {
    if (!object) return;
    if (object->template_) {
        Log::error("a template cannot be destroyed: '" + object->name() + "'");
        return;
    }
    if (delay > 0) {
        scheduler_.destroyLater(*object, delay);
        return;
    }
    // The flag alone does not prove the object is queued, since markDestroyed also sets it on
    // children. Such a child gets its own entry, and whichever entry comes second no longer
    // resolves in flushDestroyed.
    if (object->destroyed_ && std::find(destroyQueue_.begin(), destroyQueue_.end(), object->handle()) != destroyQueue_.end())
        return;
    markDestroyed(object);
    destroyQueue_.push_back(object->handle());
}

void ObjectStore::destroy(Component* component, float delay) {
    if (!component) return;
    if (dynamic_cast<Transform*>(component)) {
        Log::error("a transform cannot be destroyed on its own; destroy its object");
        return;
    }
    if (delay > 0) {
        scheduler_.destroyLater(*component, delay);
        return;
    }
    if (component->destroyed_) return;
    component->destroyed_ = true;
    destroyComponentQueue_.push_back(component->handle());
}

void ObjectStore::destroyImmediate(GameObject* object) {
    if (object && !object->template_) destroyNow(object);
}

void ObjectStore::destroyImmediate(Component* component) {
    if (!component || dynamic_cast<Transform*>(component)) return;
    destroyComponentNow(component);
}

void ObjectStore::flushDestroyed() {
    // What the callbacks of a destruction destroy in turn goes in the same pass.
    while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
        std::vector<Handle> comps;
        // Components go before objects in each turn. Swapping leaves the member queue empty to
        // collect whatever the callbacks destroy next.
        comps.swap(destroyComponentQueue_);
        for (Handle h : comps)
            if (Component* c = resolve(h)) destroyComponentNow(c);
        std::vector<Handle> objs;
        objs.swap(destroyQueue_);
        for (Handle h : objs)
            if (GameObject* g = resolveObject(h)) destroyNow(g);
    }
}

void ObjectStore::destroyNow(GameObject* go) {
    Handle h = go->handle();
    markDestroyed(go);
    // Leave the hierarchy first: disable callbacks run with the object detached.
    if (go->activeInHierarchy_) deactivateTree(go);
    go = resolveObject(h);
    if (!go) return;
    std::vector<Handle> handles;
    // Every handle is gathered before onDestroy runs, so an object that a callback frees is simply
    // skipped in both loops below.
    for (GameObject* g : hierarchyOf(go)) handles.push_back(g->handle());
    for (Handle oh : handles) {
        GameObject* g = resolveObject(oh);
        if (!g) continue;
        std::vector<Handle> comps;
        for (auto& c : g->components_) comps.push_back(c->handle());
        for (Handle ch : comps)
            if (auto* b = dynamic_cast<Behaviour*>(resolve(ch))) {
                scheduler_.cancelAll(b);
                // Only behaviours that have been awoken get onDestroy. Clearing the flag first
                // keeps a nested destroy from calling it again.
                if (b->awoken_) {
                    b->awoken_ = false;
                    b->onDestroy();
                }
            }
    }
    go = resolveObject(h);
    if (!go) return;
    // The parent link is cut only here, after the callbacks, so the parent's child list holds no
    // pointer to the transform about to be freed.
    detach(go);
    for (Handle oh : handles)
        if (GameObject* g = resolveObject(oh)) freeObject(g);
}

void ObjectStore::destroyAll() {
    // destroyNow removes each object from roots_, so the loop works from a copied list of handles.
    std::vector<Handle> all;
    for (GameObject* r : roots_) all.push_back(r->handle());
    for (Handle h : all)
        if (GameObject* r = resolveObject(h)) destroyNow(r);
}

// Frees an object's components and its slot; no callbacks (they ran before).
void ObjectStore::freeObject(GameObject* g) {
    for (auto& c : g->components_) freeComponent(c.get());
    g->components_.clear();
    // The index is read out first because resetting the slot's pointer deletes g and its handle
    // with it.
    uint32_t idx = g->handle_.index;
    ObjectSlot& os = objects_[idx];
    os.ptr.reset();  // g is gone from here on
    slots::retire(os.gen);
    freeObjects_.push_back(idx);
    --liveObjects_;
}

void ObjectStore::freeComponent(Component* c) {
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        // Anything still scheduled or listed for a phase would keep a pointer to the freed
        // behaviour, so both are cleared before the slot is given up.
        scheduler_.cancelAll(b);
        removeFromPhase(update_, b);
        removeFromPhase(fixed_, b);
        removeFromPhase(late_, b);
    }
    ComponentSlot& s = components_[c->handle_.index];
    s.ptr = nullptr;
    slots::retire(s.gen);
    freeComponents_.push_back(c->handle_.index);
}

void ObjectStore::destroyComponentNow(Component* c) {
    Handle h = c->handle();
    c->destroyed_ = true;
    if (auto* b = dynamic_cast<Behaviour*>(c)) {
        scheduler_.cancelAll(b);
        if (b->live_) leaveLive(b);
        // onDisable may already have destroyed this component, in which case b is no longer valid.
        if (!resolve(h)) return;
        if (b->awoken_) {
            b->awoken_ = false;
            b->onDestroy();
        }
    }
    c = resolve(h);
    if (!c) return;
    GameObject* go = c->object_;
    // freeComponent clears only the bookkeeping and leaves c alive. Erasing the owning entry below
    // is what deletes it, so the slot must be released first, while c's handle can still be read.
    freeComponent(c);
    auto& list = go->components_;
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->get() == c) { list.erase(it); break; }
}

}  // namespace engine
