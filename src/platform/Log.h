// The game's log. Debug lines are part of the game's observable behaviour
// (tests and the trace read them), so every line goes through here:
// captured by sinks (tests), echoed to stderr with --verbose, and written to
// the log file in the data folder.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
public:
    using Sink = std::function<void(const LogLine&)>;

    static void debug(std::string_view text);
    static void warning(std::string_view text);
    static void error(std::string_view text);
    static void write(LogLevel level, std::string_view text);

    // Sinks receive every line; the returned id removes the sink again.
    static int addSink(Sink sink);
    static void removeSink(int id);

    static void setVerbose(bool on);
    // Error lines go to stderr unless this is turned off (the fuzzers, which
    // feed the readers millions of broken files).
    static void setErrorsToStderr(bool on);
    // Opens (appends to) a log file; an empty path closes it.
    static bool openFile(const std::string& path);
    static void closeFile();
};

// Collects log lines for the lifetime of the object (for tests).
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    const std::vector<LogLine>& lines() const { return lines_; }
    bool contains(std::string_view text) const;
    int count(std::string_view text) const;
    void clear() { lines_.clear(); }

private:
    int id_;
    std::vector<LogLine> lines_;
};

}  // namespace engine
