// The remote-configuration service of desktop runs. Its "server" is either a
// JSON file of key -> value (assets/remote_config.json unless
// --remote-config names another) or an http(s) address answering with such
// a JSON object, fetched with the web client; the file answers after a short
// wait in real time, like a network would. Numbers are the switches; a text
// (or an object or list, kept as its JSON text) is read with getText().
//
// Fetches behave as such a service does:
// - values younger than the cache expiry given to fetch() are served from
//   the last successful fetch without asking the server (0: always ask);
// - a server answering 429 throttles: the fetch fails as throttled until
//   the time its "Retry-After" gives (an hour without one), and fetches
//   before then fail the same way without asking it again;
// - a server that cannot be reached, answers with an error status, is too
//   slow (a time limit, 10 s by default) or sends something else than a JSON
//   object fails the fetch as an error, with one log line saying why.
// It can be made to fail as offline (--remote-offline) or as throttled
// (--remote-throttled), and the dependency check can report a status other
// than available (--remote-dependencies N). Its clock, which dates fetches
// and throttling, starts at 2026-01-01 00:00:00 UTC with the run and follows
// the engine's real time, so recorded sessions replay alike.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/sdk/RemoteConfig.h"
#include "platform/sdk/WebClient.h"

namespace engine {

class LocalRemoteConfig : public RemoteConfig {
public:
    struct Settings {
        std::string server;  // a file or an http(s) address; empty: no server at all (every fetch fails)
        bool offline = false;
        bool throttled = false;
        int dependencyStatus = kDependenciesAvailable;
        float latency = 0.3f;           // seconds of real time a call to a file server takes
        double webTimeoutSeconds = 10;  // an http(s) server's answer, in full
        size_t webMaxBytes = 256u << 10;
    };
    explicit LocalRemoteConfig(Settings s) : settings_(std::move(s)) {}
    ~LocalRemoteConfig() override;

    // True when `server` names an http or https address rather than a file.
    static bool isWebAddress(const std::string& server);

    // What a server hands out: a JSON object of names and values. Numbers go
    // to `numbers`; texts, and objects and lists as their JSON text, to
    // `texts`; anything else reads as the number 0, with a line in
    // `warnings`. False with *error (naming `where`) when the text is not
    // such an object, or nests deeper than the JSON reader's limit.
    static bool parseValues(const std::string& text, const std::string& where, std::map<std::string, double>& numbers,
                            std::map<std::string, std::string>& texts, std::vector<std::string>& warnings,
                            std::string* error);

    void checkDependencies(std::function<void(int)> done) override;
    void setDefaults(const std::vector<std::pair<std::string, int>>& defaults) override;
    void fetch(double cacheExpirySeconds, std::function<void(TaskState)> done) override;
    FetchInfo info() const override { return info_; }
    bool activate() override;
    double getValue(const std::string& key) const override;
    std::string getText(const std::string& key) const override;
    void tick(float realDt) override;

private:
    enum class Source { Server, Cache, Throttled };
    void finishFetch();
    // Reads the server's JSON object into the fetched values; false (with a
    // log line naming `where`) when it is not one.
    bool takeValues(const std::string& text, const std::string& where);
    void failThrottled(int64_t until);

    Settings settings_;
    std::map<std::string, double> defaults_, fetched_, active_;
    std::map<std::string, std::string> fetchedTexts_, activeTexts_;
    mutable std::set<std::string> warnedText_;
    bool haveFetched_ = false;
    FetchInfo info_;
    std::function<void(int)> dependencyDone_;
    std::function<void(TaskState)> fetchDone_;
    float dependencyWait_ = -1, fetchWait_ = -1;
    Source source_ = Source::Server;
    WebClient::Id webId_ = 0;
    std::optional<WebResult> webResult_;
};

}  // namespace engine
