/*
 * Runs a fetch as a small state machine driven by tick(). fetch() picks a source and a wait, a web
 * answer is parked in webResult_ until a tick, and finishFetch() turns the source into values, a
 * status in info_ and one callback. Values pass through two stages: a successful fetch fills
 * fetched_ and fetchedTexts_, and only activate() copies them to the active maps that getValue()
 * and getText() read. A negative wait means that nothing is due.
 */
#include "platform/sdk/LocalRemoteConfig.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "platform/JsonFile.h"
#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/sdk/Services.h"

namespace engine {

namespace {
// The service's clock: the engine's real time from a fixed start, so that a
// recorded session replays to the same trace (its times show in log lines).
constexpr int64_t kClockStartMs = 1767225600000LL;  // 2026-01-01 00:00:00 UTC
// Milliseconds, so 2.5 s into the run gives kClockStartMs + 2500.
int64_t nowMs() { return kClockStartMs + static_cast<int64_t>(Time::realtimeSinceStartup() * 1000.0); }
constexpr int64_t kThrottleMs = 60LL * 60 * 1000;  // an hour, as servers ask
constexpr int64_t kLongestThrottleMs = 24LL * 60 * 60 * 1000;

// "Retry-After" in whole seconds, within a day; an hour when absent or unreadable.
int64_t retryAfterMs(const std::string& v) {
    // Nine digits at most keep std::stoll and the product with 1000 in range. The date form of the
    // header holds other characters and so falls back to the hour.
    if (v.empty() || v.size() > 9 || !std::all_of(v.begin(), v.end(), [](unsigned char c) { return std::isdigit(c); }))
        return kThrottleMs;
    // "120" gives 120000 ms; "90000" would be 90000000 ms and is cut to the day's 86400000.
    return std::min<int64_t>(std::stoll(v) * 1000, kLongestThrottleMs);
}
}  // namespace

bool LocalRemoteConfig::isWebAddress(const std::string& server) {
    std::string head = server.substr(0, 8);
    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return head.rfind("http://", 0) == 0 || head.rfind("https://", 0) == 0;
}

LocalRemoteConfig::~LocalRemoteConfig() {
    // The request's callback captures `this`, so it must not be left in flight when the object
    // goes.
    if (webId_) Web::cancel(webId_);
}

void LocalRemoteConfig::checkDependencies(std::function<void(int)> done) {
    dependencyDone_ = std::move(done);
    dependencyWait_ = 0;  // answered at the next tick
}

void LocalRemoteConfig::setDefaults(const std::vector<std::pair<std::string, int>>& defaults) {
    defaults_.clear();
    // A name listed twice keeps its last value.
    for (auto& [k, v] : defaults) defaults_[k] = v;
}

void LocalRemoteConfig::fetch(double cacheExpirySeconds, std::function<void(TaskState)> done) {
    if (webId_) Web::cancel(webId_);  // a newer fetch replaces one in flight
    webId_ = 0;
    webResult_.reset();
    // Overwrites the callback of a fetch still pending, which is then never called.
    fetchDone_ = std::move(done);
    info_.lastFetchStatus = 2;
    Services::trace("remote_config", "fetch");
    int64_t now = nowMs();
    // The cache is tried before the throttle, so young values are served even while the server
    // must not be asked. With an expiry of 60, an age of 59999 ms is served from the cache and
    // 60000 ms is not.
    if (haveFetched_ && cacheExpirySeconds > 0 && now - info_.fetchTime < cacheExpirySeconds * 1000.0) {
        source_ = Source::Cache;
        fetchWait_ = 0;
    } else if (info_.throttledEndTime > now) {
        source_ = Source::Throttled;  // the server said to wait: it is not asked again before then
        fetchWait_ = 0;
    } else if (!settings_.offline && !settings_.throttled && isWebAddress(settings_.server)) {
        source_ = Source::Server;
        fetchWait_ = -1;  // until the answer comes
        WebOptions o;
        o.timeoutSeconds = settings_.webTimeoutSeconds;
        // Connecting may take 5 s at most, and never more than the whole request.
        o.connectTimeoutSeconds = std::min(5.0, settings_.webTimeoutSeconds);
        o.maxBytes = settings_.webMaxBytes;
        webId_ = Web::client().get(settings_.server, o, [this](WebResult&& r) {
            webId_ = 0;
            webResult_ = std::move(r);
            fetchWait_ = 0;  // finished at the next tick, as every answer of this service
        });
    } else {
        // Covers file servers, an empty server name and the simulated offline and throttled
        // states; finishFetch() tells them apart after the latency.
        source_ = Source::Server;
        fetchWait_ = settings_.latency;
    }
}

void LocalRemoteConfig::tick(float realDt) {
    // A wait of 0 needs a tick with time in it: subtracting 0 leaves it at 0, which is not yet
    // below 0.
    if (dependencyWait_ >= 0 && (dependencyWait_ -= realDt) < 0) {
        dependencyWait_ = -1;
        if (auto done = std::move(dependencyDone_)) done(settings_.dependencyStatus);
    }
    if (fetchWait_ >= 0 && (fetchWait_ -= std::max(realDt, 0.0f)) < 0) {
        // Cleared before finishing, because the callback may call fetch() again and set a new wait
        // that must survive.
        fetchWait_ = -1;
        finishFetch();
    }
}

void LocalRemoteConfig::failThrottled(int64_t until) {
    info_.lastFetchStatus = 1;
    info_.failureReason = 1;
    info_.throttledEndTime = until;
}

bool LocalRemoteConfig::parseValues(const std::string& text, const std::string& where,
                                    std::map<std::string, double>& numbers, std::map<std::string, std::string>& texts,
                                    std::vector<std::string>& warnings, std::string* error) {
    nlohmann::json j;
    std::string why;
    if (!parseJsonText(text, where, j, &why) || !j.is_object()) {
        if (error) *error = where + " is not a JSON object of names and values" + (why.empty() ? "" : " (" + why + ")");
        return false;
    }
    // Cleared only once the text has parsed, so a failure leaves the caller's maps as they were.
    // `warnings` is appended to, not cleared.
    numbers.clear();
    texts.clear();
    for (auto& [k, v] : j.items()) {
        if (v.is_number()) {
            numbers[k] = v.get<double>();
        } else if (v.is_string()) {
            texts[k] = v.get<std::string>();
        } else if (v.is_object() || v.is_array()) {
            // The replace handler puts a substitute for invalid UTF-8 where dump() would otherwise
            // throw.
            texts[k] = v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        } else {
            // What a server hands out as neither number nor text reads as 0 here.
            warnings.push_back("'" + k + "' in " + where + " is not a number; it reads as 0");
            numbers[k] = 0;
        }
    }
    return true;
}

bool LocalRemoteConfig::takeValues(const std::string& text, const std::string& where) {
    // Parsed into locals first, so a bad answer leaves the last good values in place.
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    std::vector<std::string> warnings;
    std::string error;
    if (!parseValues(text, where, numbers, texts, warnings, &error)) {
        Log::error("remote configuration: " + error);
        return false;
    }
    for (const auto& w : warnings) Log::warning("remote configuration: " + w);
    fetched_ = std::move(numbers);
    fetchedTexts_ = std::move(texts);
    return true;
}

void LocalRemoteConfig::finishFetch() {
    TaskState state = TaskState::Faulted;
    // Failure is assumed; the success branch below overwrites it. A branch that fails sets only
    // its reason.
    info_.lastFetchStatus = 1;
    const std::string& server = settings_.server;
    bool took = false;
    if (source_ == Source::Cache) {
        took = true;  // the values of the last fetch still hold
    } else if (source_ == Source::Throttled) {
        // Passes the same end time back, so asking again during a throttle does not prolong it.
        failThrottled(info_.throttledEndTime);
    } else if (settings_.throttled) {
        failThrottled(nowMs() + kThrottleMs);
    } else if (settings_.offline || server.empty()) {
        // Tested before webResult_ and the file, so the simulated offline state and an empty
        // server name fail without reading anything.
        info_.failureReason = 2;
    } else if (webResult_) {
        WebResult r = std::move(*webResult_);
        webResult_.reset();
        if (r.status == 429) {
            failThrottled(nowMs() + retryAfterMs(r.retryAfter));
        } else if (!r.ok()) {
            Log::warning("remote configuration: cannot fetch '" + server + "': " + r.message);
            info_.failureReason = 2;
        } else {
            took = takeValues(r.body, "the answer of '" + server + "'");
            if (!took) info_.failureReason = 2;
        }
    } else {
        // A file answers within the same limit as a server.
        std::string text, why;
        if (!readTextFile(server, text, settings_.webMaxBytes, &why)) {
            Log::error("remote configuration: cannot read the server file: " + why);
            info_.failureReason = 2;
        } else {
            took = takeValues(text, "the server file '" + server + "'");
            if (!took) info_.failureReason = 2;
        }
    }
    if (took) {
        haveFetched_ = true;
        info_.lastFetchStatus = 0;
        info_.failureReason = 0;
        // A cached answer keeps the old time. Renewing it would let frequent fetches hold the same
        // values past their expiry for good.
        if (source_ != Source::Cache) info_.fetchTime = nowMs();
        state = TaskState::Completed;
    }
    Services::trace("remote_config", "fetched",
                    {{"status", info_.lastFetchStatus}, {"reason", info_.failureReason},
                     {"cached", source_ == Source::Cache}});
    // Called last, with the state complete and the member moved from, so the callback may start
    // the next fetch.
    if (auto done = std::move(fetchDone_)) done(state);
}

bool LocalRemoteConfig::activate() {
    if (!haveFetched_) return false;
    // Copies rather than moves, so the fetched values remain for a cached fetch and a repeated
    // activate().
    active_ = fetched_;
    activeTexts_ = fetchedTexts_;
    return true;
}

double LocalRemoteConfig::getValue(const std::string& key) const {
    if (auto it = active_.find(key); it != active_.end()) return it->second;
    // The insert succeeds once per key, which limits the warning to one line however often the key
    // is read.
    if (activeTexts_.count(key) && warnedText_.insert(key).second)
        Log::warning("remote configuration: '" + key + "' is a text, not a number; it reads as 0");
    // An active text hides the default: a key with default 5 and a fetched text reads as 0, not 5.
    if (activeTexts_.count(key)) return 0;
    if (auto it = defaults_.find(key); it != defaults_.end()) return it->second;
    return 0;
}

std::string LocalRemoteConfig::getText(const std::string& key) const {
    auto it = activeTexts_.find(key);
    return it == activeTexts_.end() ? std::string() : it->second;
}

}  // namespace engine
