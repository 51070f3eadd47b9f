// The remote-configuration service of desktop runs: the "server" is a JSON
// file of key -> number (assets/remote_config.json unless --remote-config
// names another). A fetch answers after a short wait in real time, like a
// network would; it can be made to fail as offline (--remote-offline) or as
// throttled (--remote-throttled), and the dependency check can report a
// status other than available (--remote-dependencies N). Its clock, which
// dates fetches and throttling, starts at 2026-01-01 00:00:00 UTC with the
// run and follows the engine's real time, so recorded sessions replay alike.
#pragma once

#include <map>
#include <string>

#include "platform/sdk/RemoteConfig.h"

namespace engine {

class LocalRemoteConfig : public RemoteConfig {
public:
    struct Settings {
        std::string serverFile;  // empty: no server at all (every fetch fails)
        bool offline = false;
        bool throttled = false;
        int dependencyStatus = kDependenciesAvailable;
        float latency = 0.3f;  // seconds of real time a call takes
    };
    explicit LocalRemoteConfig(Settings s) : settings_(std::move(s)) {}

    void checkDependencies(std::function<void(int)> done) override;
    void setDefaults(const std::vector<std::pair<std::string, int>>& defaults) override;
    void fetch(double cacheExpirySeconds, std::function<void(TaskState)> done) override;
    FetchInfo info() const override { return info_; }
    bool activate() override;
    double getValue(const std::string& key) const override;
    void tick(float realDt) override;

private:
    void finishFetch();
    Settings settings_;
    std::map<std::string, double> defaults_, fetched_, active_;
    bool haveFetched_ = false;
    FetchInfo info_;
    std::function<void(int)> dependencyDone_;
    std::function<void(TaskState)> fetchDone_;
    float dependencyWait_ = -1, fetchWait_ = -1;
};

}  // namespace engine
