// The scheduler: delayed calls of registered methods by name, timed sequences
// (coroutines returning Task) and delayed destruction. Game-time timers sit on
// one timing wheel and real-time waits on another, so what falls due costs in
// proportion to itself, not to the number pending.
//
// The Engine owns one and runs it at two points of the frame (docs/ENGINE.md):
// what fell due in step 6, the end-of-frame waits in step 10. Behaviours reach
// it through their own calls (invoke, invokeRepeating, cancelInvoke,
// startCoroutine...) and the waits of Coroutine.h; the object store cancels
// the timers of what it deactivates or destroys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/Coroutine.h"
#include "platform/Handle.h"
#include "platform/TimerWheel.h"

namespace engine {

class Behaviour;
class Component;
class GameObject;
class ObjectStore;
struct MethodInfo;

class Scheduler {
public:
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    ~Scheduler();

    // Timers waiting on either wheel: delayed calls, timed waits of sequences,
    // delayed destruction.
    size_t pending() const { return gameWheel_.pending() + realWheel_.pending(); }

private:
    friend class Engine;
    friend class ObjectStore;
    friend class Behaviour;
    friend void coro::waitGameSeconds(uint64_t id, double seconds);
    friend void coro::waitRealSeconds(uint64_t id, double seconds);
    friend void coro::waitNextFrame(uint64_t id);
    friend void coro::waitEndOfFrame(uint64_t id);
    friend void coro::waitUntil(uint64_t id, std::function<bool()> condition);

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

    explicit Scheduler(ObjectStore& objects) : objects_(objects) {}

    // Delayed calls. addInvoke returns the timer, or UINT32_MAX when nothing
    // was scheduled (unknown method, inactive object).
    uint32_t addInvoke(Behaviour* b, std::string_view method, double delay, double rate);
    void cancelInvokes(Behaviour* b, std::string_view method, bool all);
    bool isInvoking(const Behaviour* b, std::string_view method, bool any) const;
    // Every delayed call and sequence of `b` (its object left the active hierarchy or is going).
    void cancelAll(Behaviour* b);

    // Timed sequences; ids carry a generation, so a stale id stops nothing.
    uint64_t startCoroutine(Behaviour* b, Task task);
    void stopCoroutine(uint64_t id);
    void stopAllCoroutines(Behaviour* b);
    void waitGame(uint64_t id, double seconds);
    void waitReal(uint64_t id, double seconds);
    void waitNextFrame(uint64_t id);
    void waitEndOfFrame(uint64_t id);
    void waitUntil(uint64_t id, std::function<bool()> cond);

    // Destruction after `delay` seconds of game time (it then queues like destroy()).
    void destroyLater(const GameObject& object, double delay);
    void destroyLater(const Component& component, double delay);

    // Step 6 of the frame: game-time timers in due order, real-time waits,
    // one-frame waits, then the conditions.
    void runDue();
    // Step 10: the sequences waiting for the end of the frame.
    void runEndOfFrame() {
        if (!endOfFrame_.empty()) resumeEndOfFrame();
    }
    void resumeEndOfFrame();
    // Engine shutdown: destroys the frames of every sequence still waiting.
    void destroyAllSequences();

    void trackInvoke(Behaviour* b, uint32_t id);
    void untrackInvoke(Behaviour* b, uint32_t id);
    uint32_t addGameTimer(double at, const TimerRecord& record);
    void resume(uint64_t id, uint64_t token);
    void freeSequence(CoroutineSlot& s, uint64_t id);
    CoroutineSlot* slot(uint64_t id);

    ObjectStore& objects_;
    TimerWheel gameWheel_;
    TimerWheel realWheel_;
    std::vector<TimerRecord> gameRecords_;                    // by game-wheel entry
    std::vector<std::pair<uint64_t, uint64_t>> realRecords_;  // by real-wheel entry: (coroutine, token)
    std::vector<TimerWheel::Due> dueScratch_;
    std::vector<CoroutineSlot> coroutines_;
    std::vector<uint32_t> freeCoroutines_;
    std::vector<Waiter> nextFrame_, endOfFrame_, conditions_;
};

}  // namespace engine
