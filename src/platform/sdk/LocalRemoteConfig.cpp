#include "platform/sdk/LocalRemoteConfig.h"

#include <algorithm>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/sdk/Services.h"

namespace engine {

namespace {
// The service's clock: the engine's real time from a fixed start, so that a
// recorded session replays to the same trace (its times show in log lines).
constexpr int64_t kClockStartMs = 1767225600000LL;  // 2026-01-01 00:00:00 UTC
int64_t nowMs() { return kClockStartMs + static_cast<int64_t>(Time::realtimeSinceStartup() * 1000.0); }
constexpr int64_t kThrottleMs = 60LL * 60 * 1000;  // an hour, as servers ask
}  // namespace

void LocalRemoteConfig::checkDependencies(std::function<void(int)> done) {
    dependencyDone_ = std::move(done);
    dependencyWait_ = 0;  // answered at the next tick
}

void LocalRemoteConfig::setDefaults(const std::vector<std::pair<std::string, int>>& defaults) {
    defaults_.clear();
    for (auto& [k, v] : defaults) defaults_[k] = v;
}

void LocalRemoteConfig::fetch(double, std::function<void(TaskState)> done) {
    fetchDone_ = std::move(done);
    fetchWait_ = settings_.latency;
    info_.lastFetchStatus = 2;
    Services::trace("remote_config", "fetch");
}

void LocalRemoteConfig::tick(float realDt) {
    if (dependencyWait_ >= 0 && (dependencyWait_ -= realDt) < 0) {
        dependencyWait_ = -1;
        if (auto done = std::move(dependencyDone_)) done(settings_.dependencyStatus);
    }
    if (fetchWait_ >= 0 && (fetchWait_ -= std::max(realDt, 0.0f)) < 0) {
        fetchWait_ = -1;
        finishFetch();
    }
}

void LocalRemoteConfig::finishFetch() {
    TaskState state = TaskState::Faulted;
    info_.lastFetchStatus = 1;
    if (settings_.throttled) {
        info_.failureReason = 1;
        info_.throttledEndTime = nowMs() + kThrottleMs;
    } else if (settings_.offline || settings_.serverFile.empty()) {
        info_.failureReason = 2;
    } else {
        std::ifstream in(settings_.serverFile);
        nlohmann::json j = in ? nlohmann::json::parse(in, nullptr, false) : nlohmann::json();
        if (!in) {
            Log::error("remote configuration: cannot read the server file '" + settings_.serverFile + "'");
            info_.failureReason = 2;
        } else if (j.is_discarded() || !j.is_object()) {
            Log::error("remote configuration: the server file '" + settings_.serverFile +
                       "' is not a JSON object of names and numbers");
            info_.failureReason = 2;
        } else {
            fetched_.clear();
            for (auto& [k, v] : j.items()) {
                if (v.is_number()) {
                    fetched_[k] = v.get<double>();
                } else {
                    // What a server hands out as text reads as 0 here.
                    Log::warning("remote configuration: '" + k + "' in '" + settings_.serverFile +
                                 "' is not a number; it reads as 0");
                    fetched_[k] = 0;
                }
            }
            haveFetched_ = true;
            info_.lastFetchStatus = 0;
            info_.failureReason = 0;
            info_.fetchTime = nowMs();
            state = TaskState::Completed;
        }
    }
    Services::trace("remote_config", "fetched", {{"status", info_.lastFetchStatus}, {"reason", info_.failureReason}});
    if (auto done = std::move(fetchDone_)) done(state);
}

bool LocalRemoteConfig::activate() {
    if (!haveFetched_) return false;
    active_ = fetched_;
    return true;
}

double LocalRemoteConfig::getValue(const std::string& key) const {
    if (auto it = active_.find(key); it != active_.end()) return it->second;
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return 0;
}

}  // namespace engine
