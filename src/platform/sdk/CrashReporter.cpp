/*
 * Remembers the start settings, a later start replacing them, and traces them with the key reduced
 * to whether one was set.
 */
#include "platform/sdk/CrashReporter.h"

#include "platform/sdk/Services.h"

namespace engine {

void LocalCrashReporter::start(const Settings& s) {
    started_ = true;
    settings_ = s;
    Services::trace("crash_reporter", "start",
                    {{"crash_reporting", s.crashReporting}, {"logging", s.logging}, {"log_level", s.logLevel},
                     {"messaging", s.messaging}, {"key_set", !s.apiKey.empty()}});
}

}  // namespace engine
