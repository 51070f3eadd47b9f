/*
 * Turns queued finger and mouse reports into widget callbacks. The static calls only append to a
 * queue; at the start of a frame the batch is dispatched in order, each event updating its
 * pointer's entry, raycasting for the handler below it and then calling that handler or the one
 * that owns the press. The pointer table is shared by dispatch, the state queries and the release
 * of hidden owners. Handlers may change it while they run, so the entry is looked up again after
 * the hover callbacks.
 */
#include "platform/input/PointerInput.h"

#include "platform/widgets/Canvas.h"
#include "platform/widgets/Graphic.h"

namespace engine {

VT_SYSTEM(PointerInput, 10);

namespace {
PointerHandler* asHandler(Behaviour* b) { return b ? dynamic_cast<PointerHandler*>(b) : nullptr; }

bool shown(Behaviour* b) {
    return b && !b->isDestroyed() && b->isActiveAndEnabled() && Canvas::isShown(b->gameObject());
}
}  // namespace

// Walks from the object up through its parents, so a touch on a label reaches the button above it.
// The root canvas is tested after its own components are searched: a handler on the canvas itself
// still counts, one above it does not.
Behaviour* pointerHandlerOf(GameObject* go) {
    for (Transform* t = go ? &go->transform() : nullptr; t; t = t->parent()) {
        for (auto& c : t->gameObject().components()) {
            if (c->isDestroyed()) continue;
            auto* b = dynamic_cast<Behaviour*>(c.get());
            if (b && b->isActiveAndEnabled() && dynamic_cast<PointerHandler*>(b)) return b;
        }
        if (auto* cv = t->gameObject().getComponent<Canvas>(); cv && cv->isRootCanvas()) break;
    }
    return nullptr;
}

PointerInput* PointerInput::instance() { return Engine::exists() ? Engine::current().system<PointerInput>() : nullptr; }

void PointerInput::down(int id, Vec2 px) {
    if (auto* s = instance()) s->queue_.push_back({Kind::Down, id, px});
}
void PointerInput::move(int id, Vec2 px) {
    if (auto* s = instance()) s->queue_.push_back({Kind::Move, id, px});
}
void PointerInput::up(int id, Vec2 px) {
    if (auto* s = instance()) s->queue_.push_back({Kind::Up, id, px});
}
void PointerInput::up(int id) {
    if (auto* s = instance()) s->queue_.push_back({Kind::Up, id, {}, true});
}
void PointerInput::cancelAll() {
    if (auto* s = instance()) s->queue_.push_back({Kind::CancelAll, -1, {}});
}

// Reads the dispatched state: a down() that is still queued shows here only after the next frame
// start.
bool PointerInput::isDown(int id) {
    auto* s = instance();
    if (!s) return false;
    auto it = s->pointers_.find(id);
    return it != s->pointers_.end() && it->second.down;
}
Vec2 PointerInput::position(int id) {
    auto* s = instance();
    if (!s) return {};
    auto it = s->pointers_.find(id);
    return it == s->pointers_.end() ? Vec2{} : it->second.pos;
}
Behaviour* PointerInput::owner(int id) {
    auto* s = instance();
    if (!s) return nullptr;
    auto it = s->pointers_.find(id);
    return it == s->pointers_.end() || !it->second.down ? nullptr : it->second.owner.get();
}
int PointerInput::pressedCount() {
    auto* s = instance();
    int n = 0;
    if (s)
        for (auto& [id, p] : s->pointers_) n += p.down ? 1 : 0;
    return n;
}

PointerEvent PointerInput::eventFor(int id, const Pointer& p, Vec2 delta) const {
    PointerEvent e;
    e.pointerId = id;
    e.position = p.pos;
    e.pressPosition = p.pressPos;
    e.delta = delta;
    return e;
}

void PointerInput::onFrameStart() {
    // Handlers may queue events (the driver does not, but a handler could); take the batch first.
    work_.swap(queue_);
    // Events a handler queues now land in queue_ and wait for the next frame, so work_ does not
    // grow under this loop.
    for (const Queued& q : work_) dispatch(q);
    work_.clear();
    releaseHidden();
}

void PointerInput::onSceneUnload() {
    // No finger survives a scene switch: what is held is let go now, while
    // the old scene's widgets are still there to hear it.
    queue_.clear();
    // Dispatched at once, since a queued cancel would only run in the next frame.
    dispatch({Kind::CancelAll, -1, {}});
}

void PointerInput::onApplicationPause(bool paused) {
    // The releases of fingers that are down when focus goes never arrive.
    if (paused) dispatch({Kind::CancelAll, -1, {}});
}

void PointerInput::dispatch(const Queued& q) {
    if (q.kind == Kind::CancelAll) {
        // The table is emptied before the callbacks, so a handler that asks isDown() already gets
        // false and may change pointers_ without breaking this loop.
        auto all = std::move(pointers_);
        pointers_.clear();
        for (auto& [id, p] : all) {
            PointerEvent e = eventFor(id, p, {});
            e.canceled = true;
            if (auto* h = asHandler(p.owner.get()); h && p.down) h->onPointerUp(e);
            if (auto* h = asHandler(p.hover.get())) h->onPointerExit(e);
        }
        return;
    }
    if (q.kind == Kind::Down && pointers_.count(q.id) && pointers_[q.id].down) {
        // A second down without an up: the first press ends where it is.
        dispatch({Kind::Up, q.id, {}, true});
    }

    Pointer& p = pointers_[q.id];
    Vec2 px = q.atLast ? p.pos : q.px;
    // A finger at (100, 200) that moves to (110, 195) gives a delta of (10, -5).
    Vec2 delta = px - p.pos;
    p.pos = px;
    if (q.kind == Kind::Down) {
        p.pressPos = px;
        // The jump from the last known place to the press is not a drag.
        delta = {};
    }
    PointerEvent e = eventFor(q.id, p, delta);

    // What lies under the pointer now; moving onto or off a handler tells it.
    Graphic* hit = Canvas::raycast(px);
    Behaviour* under = pointerHandlerOf(hit ? &hit->gameObject() : nullptr);
    if (p.hover.get() != under) {
        Behaviour* old = p.hover.get();
        p.hover = under;
        if (auto* h = asHandler(old)) h->onPointerExit(e);
        if (auto* h = asHandler(under)) h->onPointerEnter(e);
    }
    // Handlers may have changed the pointer table (cancelAll from a handler): look it up again.
    auto it = pointers_.find(q.id);
    if (it == pointers_.end()) return;
    Pointer& cur = it->second;

    switch (q.kind) {
    case Kind::Down: {
        cur.down = true;
        cur.owner = under;
        if (auto* h = asHandler(under)) h->onPointerDown(e);
        break;
    }
    case Kind::Move:
        if (cur.down)
            if (auto* h = asHandler(cur.owner.get())) h->onDrag(e);
        break;
    case Kind::Up: {
        Behaviour* owner = cur.owner.get();
        // Read before the erase below, which ends the life of cur. A click needs the handler under
        // the lift to be the one that took the press.
        bool over = owner && cur.hover.get() == owner;
        Behaviour* hover = cur.hover.get();
        bool wasDown = cur.down;
        pointers_.erase(it);  // a finger that lifts is gone
        if (!wasDown) break;
        if (auto* h = asHandler(owner)) {
            h->onPointerUp(e);
            // onPointerUp may have hidden the owner, so it is tested again before the click.
            if (over && shown(owner)) h->onPointerClick(e);
        }
        if (auto* h = asHandler(hover)) h->onPointerExit(e);
        break;
    }
    case Kind::CancelAll:
        break;
    }
}

void PointerInput::releaseHidden() {
    for (auto& [id, p] : pointers_) {
        // A press that landed on no handler has nobody to release.
        if (!p.down || p.owner.handle().isNull()) continue;
        Behaviour* owner = p.owner.get();
        if (shown(owner)) continue;
        // Cleared before the callback so the release is sent once. The pointer stays down until
        // the finger lifts, but drags and the later up find no owner.
        p.owner = nullptr;
        if (!owner || owner->isDestroyed()) continue;
        PointerEvent e = eventFor(id, p, {});
        e.canceled = true;
        if (auto* h = asHandler(owner)) h->onPointerUp(e);
    }
}

}  // namespace engine
