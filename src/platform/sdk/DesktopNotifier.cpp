/*
 * Shows desktop notifications by running a helper program for each one. The constructor settles
 * which program that is, once; notify() builds its arguments with command(), starts it and
 * remembers the pid. reap() later collects the children that have ended and reports a failure.
 * Both the missing program and a failed child use failureLogged_, so after one such warning the
 * other stays silent too.
 */
#include "platform/sdk/DesktopNotifier.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Log.h"
#include "platform/sdk/ChildProcess.h"

namespace engine {

namespace {

// Walks the folders in order and returns the first executable match, or an empty text. For
// "/usr/bin:/bin", from goes 0, 9, 14, and 14 is past the length of 13, which ends the loop.
std::string findProgram(const std::string& searchPath, const char* name) {
    size_t from = 0;
    while (from <= searchPath.size()) {
        size_t to = searchPath.find(':', from);
        if (to == std::string::npos) to = searchPath.size();
        std::string dir = searchPath.substr(from, to - from);
        from = to + 1;
        if (dir.empty() || dir[0] != '/') continue;  // a relative folder would depend on where the game runs
        std::string path = dir + "/" + name;
        if (access(path.c_str(), X_OK) == 0) return path;
    }
    return "";
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

std::string gvariantString(const std::string& text) {
    std::string out = "'";
    for (unsigned char c : text) {
        if (c == '\\' || c == '\'') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "'";
}

DesktopNotifier::DesktopNotifier(Settings s) : settings_(std::move(s)) {
    std::string path = settings_.searchPath;
    if (path.empty()) {
        const char* env = std::getenv("PATH");
        path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    }
    program_ = findProgram(path, "notify-send");
    if (program_.empty()) program_ = findProgram(path, "gdbus");
}

DesktopNotifier::~DesktopNotifier() { reap(); }

std::vector<std::string> DesktopNotifier::command(const std::string& program, const std::string& appName,
                                                  const std::string& title, const std::string& text) {
    // The slash keeps a program whose name merely ends in gdbus from matching.
    if (endsWith(program, "/gdbus") || program == "gdbus")
        return {program, "call", "--session", "--dest", "org.freedesktop.Notifications",
                "--object-path", "/org/freedesktop/Notifications", "--method",
                // "--": the values follow, the expiry -1 (the server's default) is no option.
                "org.freedesktop.Notifications.Notify", "--", gvariantString(appName), "0", "''",
                gvariantString(title), gvariantString(text), "[]", "{}", "-1"};
    return {program, "--app-name=" + appName, "--", title, text};
}

bool DesktopNotifier::notify(const std::string& title, const std::string& text) {
    reap();
    if (program_.empty()) {
        if (!failureLogged_) Log::warning("notification not shown on the desktop: neither notify-send nor gdbus is installed");
        failureLogged_ = true;
        return false;
    }
    pid_t pid = 0;
    // program_ is already a full path, so PATH is not searched again.
    const int err = ChildProcess::start(command(program_, settings_.appName, title, text), false, true, &pid);
    if (err != 0) {
        Log::warning("notification not shown on the desktop: cannot start '" + program_ + "' (" + std::strerror(err) + ")");
        return false;
    }
    children_.push_back(pid);
    return true;
}

void DesktopNotifier::reap(bool wait) {
    for (size_t i = 0; i < children_.size();) {
        int status = 0;
        // Waits on each remembered pid, never on any child, so processes started elsewhere keep
        // their exit status for their own owner.
        const pid_t r = waitpid(children_[i], &status, wait ? 0 : WNOHANG);
        // 0 means the child is still running; its pid stays for a later call.
        if (r == 0 || (r < 0 && errno == EINTR)) {
            ++i;
            continue;
        }
        if (r == children_[i] && !(WIFEXITED(status) && WEXITSTATUS(status) == 0) && !failureLogged_) {
            // Most often: no notification service on the session bus.
            Log::warning("notification not shown on the desktop: '" + program_ + "' failed (" +
                         (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status)) : "ended by a signal") +
                         ")");
            failureLogged_ = true;
        }
        children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace engine
