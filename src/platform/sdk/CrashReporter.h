// The second analytics service: crash reports, logs and messaging, started
// once at start-up with its settings. The desktop's local implementation
// only keeps the settings it was started with (there is nowhere to send
// reports); the API key is never written to logs or traces.
#pragma once

#include <string>

namespace engine {

class CrashReporter {
public:
    struct Settings {
        bool crashReporting = false;
        bool logging = false;
        int logLevel = 4;  // 2 verbose, 3 debug, 4 info, 5 warn, 6 error, 7 assert
        bool messaging = false;
        std::string apiKey;
    };
    virtual ~CrashReporter() = default;
    virtual void start(const Settings& s) = 0;
};

class NullCrashReporter : public CrashReporter {
public:
    void start(const Settings&) override {}
};

class LocalCrashReporter : public CrashReporter {
public:
    void start(const Settings& s) override;
    bool started() const { return started_; }
    const Settings& settings() const { return settings_; }

private:
    bool started_ = false;
    Settings settings_;
};

}  // namespace engine
