/*
 * Runs work at a later time: method calls by name, suspended coroutines and delayed destruction. A
 * timer is a wheel entry plus a record at the same index, and runDue collects the due entries and
 * acts on their records. A coroutine goes round a loop: startCoroutine gives it a slot and resumes
 * it, a wait stores its id with a fresh token, and resume continues it if that pair still matches,
 * freeing the slot once it ends or was stopped. Handlers may schedule or cancel work while a list
 * is walked, so the walks use local lists and look ids up again.
 */
#include "platform/Scheduler.h"

#include <algorithm>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/ObjectStore.h"
#include "platform/Reflection.h"
#include "platform/Slots.h"
#include "platform/Time.h"

namespace engine {

namespace {
constexpr uint32_t kIndexMask = 0xffffffffu;
// The generation fills the high half, the index the low half: index 3 of generation 2 gives
// 8589934595. Generations start at 1 and skip 0, so no id is 0 and startCoroutine can return 0 for
// "not started".
uint64_t packId(uint32_t index, uint32_t gen) { return (static_cast<uint64_t>(gen) << 32) | index; }
uint32_t indexOf(uint64_t id) { return static_cast<uint32_t>(id & kIndexMask); }
}  // namespace

Scheduler::~Scheduler() { destroyAllSequences(); }

// ---------------------------------------------------------------------------
// Delayed calls.
// Inline: scheduling is on the path of every delayed call and sequence wait.
inline uint32_t Scheduler::addGameTimer(double at, const TimerRecord& record) {
    uint32_t id = gameWheel_.add(at, 0);
    // Records are indexed by wheel entry, so the table grows to reach the id: entry 6 with four
    // records resizes it to seven.
    if (gameRecords_.size() <= id) gameRecords_.resize(id + 1);
    gameRecords_[id] = record;
    return id;
}

uint32_t Scheduler::addInvoke(Behaviour* b, std::string_view method, double delay, double rate) {
    const MethodInfo* m = b->classInfo().findMethod(method);
    if (!m) {
        Log::error("delayed call of unknown method '" + std::string(method) + "' on " + b->className() + " of '" +
                   b->gameObject().name() + "'");
        return UINT32_MAX;
    }
    if (!b->gameObject().activeInHierarchy()) return UINT32_MAX;  // nothing runs on an inactive object
    // A negative delay counts as zero. Even then the method is not called here but from runDue.
    uint32_t id = addGameTimer(Time::time() + std::max(0.0, delay), TimerRecord{TimerKind::Invoke, b->handle(), m, rate, 0, 0, 0});
    trackInvoke(b, id);
    return id;
}

void Scheduler::trackInvoke(Behaviour* b, uint32_t id) {
    gameRecords_[id].ownerSlot = static_cast<uint32_t>(b->timers_.size());
    b->timers_.push_back(id);
}

// Removes by moving the last id into the gap: taking 5 out of {5, 8, 9} leaves {9, 8}, and the
// record of 9 now says slot 0. Order in timers_ therefore means nothing.
void Scheduler::untrackInvoke(Behaviour* b, uint32_t id) {
    uint32_t slot = gameRecords_[id].ownerSlot;
    auto& t = b->timers_;
    // The slot is only trusted if it still holds this id; otherwise another timer would be dropped
    // from the list.
    if (slot >= t.size() || t[slot] != id) return;
    uint32_t last = t.back();
    t[slot] = last;
    gameRecords_[last].ownerSlot = slot;
    t.pop_back();
}

// Compacts timers_ in place while walking it; `keep` never passes the read position. Cancelling 8
// in {5, 8, 9} leaves {5, 9} and moves 9 to slot 1, which its record must learn for untrackInvoke.
// Ids whose timer is dead or belongs to another owner are dropped on the way.
void Scheduler::cancelInvokes(Behaviour* b, std::string_view method, bool all) {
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

bool Scheduler::isInvoking(const Behaviour* b, std::string_view method, bool any) const {
    for (uint32_t id : b->timers_)
        if (gameWheel_.alive(id) && gameRecords_[id].kind == TimerKind::Invoke && gameRecords_[id].owner == b->handle() &&
            (any || (gameRecords_[id].method && gameRecords_[id].method->name == method)))
            return true;
    return false;
}

void Scheduler::cancelAll(Behaviour* b) {
    cancelInvokes(b, {}, true);
    stopAllCoroutines(b);
}

// Only the handle is stored, so a target that is gone by the due time no longer resolves and
// runDue skips it.
void Scheduler::destroyLater(const GameObject& object, double delay) {
    addGameTimer(Time::time() + delay, TimerRecord{TimerKind::DestroyObject, object.handle(), nullptr, 0, 0, 0, 0});
}

void Scheduler::destroyLater(const Component& component, double delay) {
    addGameTimer(Time::time() + delay, TimerRecord{TimerKind::DestroyComponent, component.handle(), nullptr, 0, 0, 0, 0});
}

// ---------------------------------------------------------------------------
// Timed sequences.
Scheduler::CoroutineSlot* Scheduler::slot(uint64_t id) {
    uint32_t idx = indexOf(id);
    uint32_t gen = static_cast<uint32_t>(id >> 32);
    if (idx >= coroutines_.size()) return nullptr;
    CoroutineSlot& s = coroutines_[idx];
    return (s.used && s.gen == gen) ? &s : nullptr;
}

uint64_t Scheduler::startCoroutine(Behaviour* b, Task task) {
    if (!task.valid()) return 0;
    if (!b->gameObject().activeInHierarchy() || b->isDestroyed()) {
        Log::warning("timed sequence not started: '" + b->gameObject().name() + "' is inactive");
        return 0;  // the task is destroyed with its frame
    }
    uint32_t idx = slots::take(coroutines_, freeCoroutines_);
    CoroutineSlot& s = coroutines_[idx];
    s.h = task.release();
    s.owner = b->handle();
    s.used = true;
    s.killed = false;
    s.running = false;
    s.token = 0;
    uint64_t id = packId(idx, s.gen);
    // The promise must know its id before the first resume, since the body may reach a wait at
    // once and waits are registered by id.
    s.h.promise().id = id;
    b->coroutines_.push_back(id);
    // Token 0 matches the fresh slot, so the body runs up to its first wait before this returns. A
    // sequence that never waits has already ended by then, and the returned id is stale.
    resume(id, 0);
    return id;
}

// Returns the slot to the free list and forgets the id on its owner. The
// caller destroys the coroutine frame (after this: its locals' destructors
// may start sequences of their own).
void Scheduler::freeSequence(CoroutineSlot& s, uint64_t id) {
    Handle owner = s.owner;
    s.h = {};
    s.used = false;
    slots::retire(s.gen);
    freeCoroutines_.push_back(indexOf(id));
    // The owner may already be destroyed; then there is no list left to update.
    if (auto* b = static_cast<Behaviour*>(objects_.resolve(owner))) {
        auto& v = b->coroutines_;
        v.erase(std::remove(v.begin(), v.end(), id), v.end());
    }
}

void Scheduler::resume(uint64_t id, uint64_t token) {
    CoroutineSlot* s = slot(id);
    // Drops wake-ups that no longer apply: a freed or reused slot, a stopped sequence, an older
    // wait, or a sequence that is already on the stack and must not be re-entered.
    if (!s || s->killed || s->token != token || s->running) return;
    if (!objects_.resolve(s->owner)) { stopCoroutine(id); return; }
    s->running = true;
    Task::Handle h = s->h;
    h.resume();
    s = slot(id);  // the slot vector may have grown
    if (!s) return;
    s->running = false;
    // A sequence that was stopped while running is freed here, once control is back from its
    // frame; destroying the frame earlier would pull it from under the running code.
    if (s->killed || h.done()) {
        freeSequence(*s, id);
        h.destroy();
    }
}

void Scheduler::stopCoroutine(uint64_t id) {
    CoroutineSlot* s = slot(id);
    if (!s) return;
    if (s->running) {  // it is stopping itself: freed when it suspends
        s->killed = true;
        return;
    }
    Task::Handle h = s->h;
    freeSequence(*s, id);
    if (h) h.destroy();
}

void Scheduler::stopAllCoroutines(Behaviour* b) {
    // Walks a copy, because stopCoroutine erases ids from the owner's list through freeSequence.
    auto ids = b->coroutines_;
    for (uint64_t id : ids) stopCoroutine(id);
    b->coroutines_.clear();
}

// Destroys frames only: slots stay marked used and owners' lists are not touched, so this suits
// the end of the scheduler, not normal stopping. Clearing the handle keeps a second call from
// destroying a frame twice.
void Scheduler::destroyAllSequences() {
    for (auto& c : coroutines_)
        if (c.used && c.h) { c.h.destroy(); c.h = {}; }
}

void Scheduler::waitGame(uint64_t id, double seconds) {
    CoroutineSlot* s = slot(id);
    if (!s) return;
    // The new token outdates earlier wake-ups: if the slot held 1, this wait carries 2, and a
    // leftover timer with 1 does nothing in resume.
    uint64_t tok = ++s->token;
    addGameTimer(Time::time() + std::max(0.0, seconds), TimerRecord{TimerKind::Coroutine, s->owner, nullptr, 0, id, tok, 0});
}

void Scheduler::waitReal(uint64_t id, double seconds) {
    CoroutineSlot* s = slot(id);
    if (!s) return;
    uint64_t tok = ++s->token;
    // Same scheme as waitGame, but measured on the real-time clock, with a wheel and records of
    // its own.
    uint32_t t = realWheel_.add(Time::realtimeSinceStartup() + std::max(0.0, seconds), 0);
    if (realRecords_.size() <= t) realRecords_.resize(t + 1);
    realRecords_[t] = {id, tok};
}

void Scheduler::waitNextFrame(uint64_t id) {
    if (CoroutineSlot* s = slot(id)) nextFrame_.push_back({id, ++s->token, {}});
}

void Scheduler::waitEndOfFrame(uint64_t id) {
    if (CoroutineSlot* s = slot(id)) endOfFrame_.push_back({id, ++s->token, {}});
}

void Scheduler::waitUntil(uint64_t id, std::function<bool()> cond) {
    if (CoroutineSlot* s = slot(id)) conditions_.push_back({id, ++s->token, std::move(cond)});
}

// ---------------------------------------------------------------------------
// The frame's two points.
void Scheduler::runDue() {
    // Game-time timers: delayed calls, sequence waits, delayed destruction, in due order.
    // Collected into a local buffer (handlers schedule new timers while it is
    // walked); its capacity is handed back for the next frame.
    std::vector<TimerWheel::Due> due;
    due.swap(dueScratch_);
    due.clear();
    gameWheel_.collect(Time::time(), due);
    for (const auto& d : due) {
        // A handler earlier in this walk may have cancelled this entry after it was collected.
        // Cancelling does not release it, so that happens here.
        if (!gameWheel_.alive(d.entry)) {
            gameWheel_.release(d.entry);
            continue;
        }
        TimerRecord rec = gameRecords_[d.entry];
        switch (rec.kind) {
            case TimerKind::Invoke: {
                auto* b = static_cast<Behaviour*>(objects_.resolve(rec.owner));
                // A call whose owner is gone or inactive is dropped, not postponed; a repeating
                // one ends here too.
                if (!b || !b->gameObject().activeInHierarchy()) {
                    gameWheel_.release(d.entry);
                    break;
                }
                // The timer is settled before the method runs, so the method can cancel its own
                // repetition. A call due at 2.0 with rate 0.5 that runs at 2.1 is next due at 2.5,
                // not 2.6.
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
                resume(rec.coroutine, rec.token);
                break;
            case TimerKind::DestroyObject:
                gameWheel_.release(d.entry);
                if (GameObject* g = objects_.resolveObject(rec.owner)) objects_.destroy(g);
                break;
            case TimerKind::DestroyComponent:
                gameWheel_.release(d.entry);
                if (Component* c = objects_.resolve(rec.owner)) objects_.destroy(c);
                break;
        }
    }
    // Real-time waits.
    due.clear();
    realWheel_.collect(Time::realtimeSinceStartup(), due);
    for (const auto& d : due) {
        // The state and the record are read before the release, as the resumed sequence may add
        // new real-time waits.
        bool alive = realWheel_.alive(d.entry);
        auto rec = realRecords_[d.entry];
        realWheel_.release(d.entry);
        if (alive) resume(rec.first, rec.second);
    }
    // One-frame waits registered before this phase.
    {
        std::vector<Waiter> w;
        // Sequences that wait again while being resumed land in the emptied list and are left for
        // the next runDue.
        w.swap(nextFrame_);
        for (auto& x : w) resume(x.id, x.token);
    }
    due.clear();
    if (dueScratch_.capacity() < due.capacity()) dueScratch_.swap(due);
    // Conditions.
    {
        std::vector<Waiter> w;
        w.swap(conditions_);
        for (auto& x : w) {
            CoroutineSlot* s = slot(x.id);
            // Outdated waiters go before their condition is called, since it may refer to locals
            // of a frame that no longer exists.
            if (!s || s->killed || s->token != x.token) continue;
            // A condition that is still false goes back into the list for the next runDue, along
            // with those registered during this walk.
            if (x.cond()) resume(x.id, x.token);
            else conditions_.push_back(std::move(x));
        }
    }
}

void Scheduler::resumeEndOfFrame() {
    std::vector<Waiter> w;
    // A sequence that waits for the end of the frame again inside this loop is resumed at the next
    // call, so it cannot loop forever here.
    w.swap(endOfFrame_);
    for (auto& x : w) resume(x.id, x.token);
}

// ---------------------------------------------------------------------------
// The waits of Coroutine.h.
namespace coro {
// Ids mean something only to the scheduler that issued them, so a sequence has to wait while its
// own engine is the current one.
void waitGameSeconds(uint64_t id, double s) { Engine::current().scheduler().waitGame(id, s); }
void waitRealSeconds(uint64_t id, double s) { Engine::current().scheduler().waitReal(id, s); }
void waitNextFrame(uint64_t id) { Engine::current().scheduler().waitNextFrame(id); }
void waitEndOfFrame(uint64_t id) { Engine::current().scheduler().waitEndOfFrame(id); }
void waitUntil(uint64_t id, std::function<bool()> c) { Engine::current().scheduler().waitUntil(id, std::move(c)); }
}  // namespace coro

void startTaskOn(Component& c, Task task) {
    // On a component that is not a Behaviour the task is not started and ends with the parameter.
    // The sequence's id is not passed back, so callers cannot stop it by id.
    if (auto* b = dynamic_cast<Behaviour*>(&c)) b->startCoroutine(std::move(task));
}

}  // namespace engine
