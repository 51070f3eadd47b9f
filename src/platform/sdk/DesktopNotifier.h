// Puts a notification in the desktop's notification area, as a phone's
// notification shade shows a scheduled notification outside the app: through
// the freedesktop notification service on the session bus, reached with the
// "notify-send" program where it is installed, else with "gdbus".
//
// The program is found on a search path (by default $PATH) and started
// directly with an argument vector (posix_spawn), never through a shell, so a
// title or text from data cannot change what runs: notify-send gets them after
// "--" (a text starting with '-' is no option), gdbus gets them as quoted
// string values, also after "--". Nothing is waited for; ended programs are collected on later
// calls, and one that failed (no service on the bus, say) logs one line.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace engine {

class DesktopNotifier {
public:
    struct Settings {
        std::string appName;     // the sender shown beside the notification
        std::string searchPath;  // folders separated by ':'; empty: $PATH
    };
    explicit DesktopNotifier(Settings s);
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // The program that carries notifications here (its full path), or "" when
    // neither notify-send nor gdbus is found.
    const std::string& program() const { return program_; }
    // The argument vector that shows (title, text) with `program` (a path
    // ending in notify-send or gdbus).
    static std::vector<std::string> command(const std::string& program, const std::string& appName,
                                            const std::string& title, const std::string& text);
    // Starts the program; false (with a log line) when there is none or it
    // cannot start.
    bool notify(const std::string& title, const std::string& text);
    // Collects the programs that have ended (also done by notify()); with
    // `wait`, waits for all of them first (tests).
    void reap(bool wait = false);

private:
    Settings settings_;
    std::string program_;
    std::vector<pid_t> children_;
    bool failureLogged_ = false;
};

// `text` as a GVariant string literal: in single quotes, with backslash,
// quote and control characters escaped.
std::string gvariantString(const std::string& text);

}  // namespace engine
