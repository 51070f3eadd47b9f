// Analytics: events by name with optional integer parameters.
// FileAnalytics (the local implementation) appends JSON lines to a file in
// the data folder; MemoryAnalytics keeps them for tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace engine {

using AnalyticsParams = std::vector<std::pair<std::string, int>>;

class Analytics {
public:
    virtual ~Analytics() = default;
    virtual void logEvent(const std::string& name, const AnalyticsParams& params = {}) = 0;
};

class NullAnalytics : public Analytics {
public:
    void logEvent(const std::string&, const AnalyticsParams&) override {}
};

class MemoryAnalytics : public Analytics {
public:
    struct Event {
        std::string name;
        AnalyticsParams params;
    };
    void logEvent(const std::string& name, const AnalyticsParams& params) override { events.push_back({name, params}); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : events) out.push_back(e.name);
        return out;
    }
    std::vector<Event> events;
};

// One JSON object per line: {"event": name, "time": seconds since the epoch,
// "params": {name: value, ...}}. A file that cannot be opened is reported
// once; the events are then dropped and the game goes on.
class FileAnalytics : public Analytics {
public:
    explicit FileAnalytics(std::string path) : path_(std::move(path)) {}
    void logEvent(const std::string& name, const AnalyticsParams& params = {}) override;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool failed_ = false;
};

}  // namespace engine
