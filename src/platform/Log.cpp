#include "platform/Log.h"

#include <algorithm>
#include <mutex>

#include "platform/Trace.h"

namespace engine {
namespace {
struct LogState {
    std::vector<std::pair<int, Log::Sink>> sinks;
    int nextId = 1;
    bool verbose = false;
    FILE* file = nullptr;
};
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
    return "debug";
}
}  // namespace

void Log::debug(std::string_view text) { write(LogLevel::Debug, text); }
void Log::warning(std::string_view text) { write(LogLevel::Warning, text); }
void Log::error(std::string_view text) { write(LogLevel::Error, text); }

void Log::write(LogLevel level, std::string_view text) {
    auto& s = state();
    LogLine line{level, std::string(text)};
    if (s.verbose || level == LogLevel::Error) {
        std::fprintf(stderr, "[%s] %s\n", levelName(level), line.text.c_str());
    }
    if (s.file) {
        std::fprintf(s.file, "[%s] %s\n", levelName(level), line.text.c_str());
        std::fflush(s.file);
    }
    if (Trace::enabled()) Trace::emit("log", {{"level", levelName(level)}, {"text", line.text}});
    // Copy: a sink may add or remove sinks.
    auto sinks = s.sinks;
    for (auto& [id, sink] : sinks) sink(line);
}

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
    id_ = Log::addSink([this](const LogLine& l) { lines_.push_back(l); });
}
LogCapture::~LogCapture() { Log::removeSink(id_); }

bool LogCapture::contains(std::string_view text) const { return count(text) > 0; }
int LogCapture::count(std::string_view text) const {
    int n = 0;
    for (auto& l : lines_)
        if (l.text == text) ++n;
    return n;
}

}  // namespace engine
