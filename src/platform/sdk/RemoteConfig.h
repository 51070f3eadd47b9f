// The remote-configuration service: named numbers fetched from a server,
// with in-app defaults. Every call answers through its callback on the main
// loop (from Services::tick), never inside the call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class RemoteConfig {
public:
    enum class TaskState { Running, Completed, Faulted, Canceled };
    // What the last fetch did. Times are milliseconds since 1970 (UTC).
    struct FetchInfo {
        int lastFetchStatus = 0;  // 0 success, 1 failure, 2 pending
        int failureReason = 0;    // 0 invalid, 1 throttled, 2 error
        int64_t throttledEndTime = 0;
        int64_t fetchTime = 0;
    };
    static constexpr int kDependenciesAvailable = 0;

    virtual ~RemoteConfig() = default;
    // Checks (and fixes) what the service needs; `done` gets the status, 0 when available.
    virtual void checkDependencies(std::function<void(int status)> done) = 0;
    virtual void setDefaults(const std::vector<std::pair<std::string, int>>& defaults) = 0;
    // Asks the server; values older than `cacheExpirySeconds` are fetched again (0: always).
    virtual void fetch(double cacheExpirySeconds, std::function<void(TaskState)> done) = 0;
    virtual FetchInfo info() const = 0;
    // Makes the fetched values the ones getValue() reads.
    virtual bool activate() = 0;
    // The active value of `key`, else its default, else 0.
    virtual double getValue(const std::string& key) const = 0;
    // The active text of `key` (a value that is not a number); "" without one.
    virtual std::string getText(const std::string& /*key*/) const { return {}; }
    virtual void tick(float /*realDt*/) {}
};

// No service: its dependencies are never available, so nothing is fetched.
class NullRemoteConfig : public RemoteConfig {
public:
    static constexpr int kMissing = 3;
    void checkDependencies(std::function<void(int)> done) override { pending_.push_back(std::move(done)); }
    void setDefaults(const std::vector<std::pair<std::string, int>>&) override {}
    void fetch(double, std::function<void(TaskState)> done) override { fetches_.push_back(std::move(done)); }
    FetchInfo info() const override { return {1, 2, 0, 0}; }
    bool activate() override { return false; }
    double getValue(const std::string&) const override { return 0; }
    void tick(float) override {
        auto p = std::move(pending_);
        pending_.clear();
        for (auto& f : p) f(kMissing);
        auto q = std::move(fetches_);
        fetches_.clear();
        for (auto& f : q) f(TaskState::Faulted);
    }

private:
    std::vector<std::function<void(int)>> pending_;
    std::vector<std::function<void(TaskState)>> fetches_;
};

}  // namespace engine
