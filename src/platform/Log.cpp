/*
 * Sends each log line to stderr, the log file, the trace and the registered sinks, in that order.
 * All settings, the open file and the sink list live in one process-wide state that every call
 * shares. LogCapture is simply a sink whose registration lasts as long as the object.
 */
#include "platform/Log.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>

#include "platform/Trace.h"

namespace engine {
namespace {
struct LogState {
    std::vector<std::pair<int, Log::Sink>> sinks;
    int nextId = 1;
    bool verbose = false;
    bool errorsToStderr = true;
    FILE* file = nullptr;
};
// Built on first use, so logging also works from the initializers of other static objects.
LogState& state() {
    static LogState s;
    return s;
}
const char* levelName(LogLevel l) {
    switch (l) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    // Reached only by a value outside the enum.
    return "debug";
}
// The wall-clock time of a line in the log file, local time to the
// millisecond with its offset from UTC ("2024-05-17 14:03:21.042 +0200"), so
// lines of different runs and of other programs' logs can be put side by side.
std::string timestamp() {
    using namespace std::chrono;
    // Seconds and milliseconds come from this one reading, so they cannot disagree around a full
    // second.
    const auto now = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(now);
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&secs, &local);
    char date[40], zone[8];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S", &local);
    std::strftime(zone, sizeof zone, "%z", &local);
    char out[64];
    std::snprintf(out, sizeof out, "%s.%03d %s", date, ms, zone);
    return out;
}
}  // namespace

void Log::debug(std::string_view text) { write(LogLevel::Debug, text); }
void Log::warning(std::string_view text) { write(LogLevel::Warning, text); }
void Log::error(std::string_view text) { write(LogLevel::Error, text); }

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    // The copy also gives the text the terminating zero that %s needs and a string_view may lack.
    LogLine line{level, std::string(text)};
    // Verbose wins: it echoes errors even when errorsToStderr is off.
    if (s.verbose || (level == LogLevel::Error && s.errorsToStderr)) {
        std::fprintf(stderr, "[%s] %s\n", levelName(level), line.text.c_str());
    }
    if (s.file) {
        std::fprintf(s.file, "%s [%s] %s\n", timestamp().c_str(), levelName(level), line.text.c_str());
        // Flushed per line, so lines already written survive a crash of the program.
        std::fflush(s.file);
    }
    if (Trace::enabled()) Trace::emit("log", {{"level", levelName(level)}, {"text", line.text}});
    // Copy: a sink may add or remove sinks.
    auto sinks = s.sinks;
    // Because the list was copied, a sink removed by an earlier sink still receives this line, and
    // one just added waits for the next.
    for (auto& [id, sink] : sinks) sink(line);
}

// Ids count up from 1 and are not reused, so removing an old id twice cannot hit a newer sink.
int Log::addSink(Sink sink) {
    auto& s = state();
    int id = s.nextId++;
    s.sinks.emplace_back(id, std::move(sink));
    return id;
}

void Log::removeSink(int id) {
    auto& s = state().sinks;
    s.erase(std::remove_if(s.begin(), s.end(), [&](auto& p) { return p.first == id; }), s.end());
}

void Log::setVerbose(bool on) { state().verbose = on; }
void Log::setErrorsToStderr(bool on) { state().errorsToStderr = on; }

// The previous file is closed even if the new one cannot be opened; logging then goes on without a
// file.
bool Log::openFile(const std::string& path) {
    closeFile();
    if (path.empty()) return true;
    state().file = std::fopen(path.c_str(), "a");
    return state().file != nullptr;
}

void Log::closeFile() {
    if (state().file) std::fclose(state().file);
    state().file = nullptr;
}

LogCapture::LogCapture() {
    // The sink holds `this`, so the object must stay where it is until the destructor removes the
    // sink.
    id_ = Log::addSink([this](const LogLine& l) { lines_.push_back(l); });
}
LogCapture::~LogCapture() { Log::removeSink(id_); }

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }
// Compares whole lines, not parts of them: "load" does not match "load done".
int LogCapture::count(std::string_view text) const {
    int n = 0;
    for (auto& l : lines_)
        if (l.text == text) ++n;
    return n;
}

}  // namespace engine
