/*
 * Appends each event as one line of JSON, opening the file anew on every call, so a path that
 * becomes writable again is picked up by the next event.
 */
#include "platform/sdk/Analytics.h"

#include <chrono>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/Log.h"

namespace engine {

void FileAnalytics::logEvent(const std::string& name, const AnalyticsParams& params) {
    nlohmann::json rec;
    rec["event"] = name;
    rec["time"] = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    nlohmann::json p = nlohmann::json::object();
    // A parameter name given twice keeps its last value.
    for (auto& [k, v] : params) p[k] = v;
    rec["params"] = p;
    std::ofstream out(path_, std::ios::app);
    if (!out) {
        // Logged once per run of failures; a successful open arms the message again.
        if (!failed_) Log::error("analytics: cannot append to '" + path_ + "'; events are dropped");
        failed_ = true;
        return;
    }
    failed_ = false;
    out << rec.dump() << '\n';
}

}  // namespace engine
