// Timed sequences as C++20 coroutines.
//
//   engine::Task Firing() {
//       for (;;) {
//           fireVolley();
//           co_await engine::WaitForSeconds(0.3f);
//           if (!isFire) co_return;
//       }
//   }
//   ... startCoroutine(Firing());
//
// A sequence belongs to the behaviour that started it; it runs at once until
// its first wait. Waits: game seconds, real seconds (unaffected by the time
// scale), one frame, the end of the frame, a condition, an asynchronous
// operation. Stopping it, deactivating or destroying its object destroys the
// coroutine frame (its locals are destroyed; it never resumes).
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace engine {

class AsyncOperation;

class Task {
public:
    struct promise_type {
        uint64_t id = 0;  // set when started
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : h_(h) {}
    Task(Task&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) { reset(); h_ = std::exchange(o.h_, {}); }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }
    Handle release() { return std::exchange(h_, {}); }
    bool valid() const { return static_cast<bool>(h_); }

private:
    void reset() { if (h_) { h_.destroy(); h_ = {}; } }
    Handle h_;
};

namespace coro {
// Engine side of the waits; `id` is the waiting coroutine.
void waitGameSeconds(uint64_t id, double seconds);
void waitRealSeconds(uint64_t id, double seconds);
void waitNextFrame(uint64_t id);
void waitEndOfFrame(uint64_t id);
void waitUntil(uint64_t id, std::function<bool()> condition);
}  // namespace coro

struct WaitForSeconds {
    double seconds;
    explicit WaitForSeconds(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { coro::waitGameSeconds(h.promise().id, seconds); }
    void await_resume() const noexcept {}
};

struct WaitForSecondsRealtime {
    double seconds;
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { coro::waitRealSeconds(h.promise().id, seconds); }
    void await_resume() const noexcept {}
};

// Resumes at the next timer step (step 6 of the frame): the same frame's when
// waited before it (from a start or an update), the next frame's otherwise.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { coro::waitNextFrame(h.promise().id); }
    void await_resume() const noexcept {}
};

// Resumes after this frame has been rendered.
struct WaitForEndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const { coro::waitEndOfFrame(h.promise().id); }
    void await_resume() const noexcept {}
};

// Resumes in the first timer phase in which `condition` holds (tested each frame).
struct WaitUntil {
    std::function<bool()> condition;
    explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
    bool await_ready() const { return condition(); }
    void await_suspend(Task::Handle h) const { coro::waitUntil(h.promise().id, condition); }
    void await_resume() const noexcept {}
};

// Waits until an asynchronous operation (a scene load, a download) is done.
struct WaitForOperation {
    std::shared_ptr<AsyncOperation> op;
    explicit WaitForOperation(std::shared_ptr<AsyncOperation> o) : op(std::move(o)) {}
    bool await_ready() const;
    void await_suspend(Task::Handle h) const;
    void await_resume() const noexcept {}
};

// Anything that finishes later: scene loads, web downloads.
class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }
    void setProgress(float p) { progress_ = p; }
    void finish() { progress_ = 1.0f; done_ = true; }
    void fail(std::string why) { failed_ = true; error_ = std::move(why); done_ = true; }

private:
    float progress_ = 0;
    bool done_ = false;
    bool failed_ = false;
    std::string error_;
};

inline bool WaitForOperation::await_ready() const { return !op || op->isDone(); }
inline void WaitForOperation::await_suspend(Task::Handle h) const {
    auto o = op;
    coro::waitUntil(h.promise().id, [o] { return o->isDone(); });
}

}  // namespace engine
