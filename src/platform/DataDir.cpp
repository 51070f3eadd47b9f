/*
 * Chooses a per-program data folder from the environment, and separately creates and tests a
 * folder it is given. Choosing only builds a path and touches no disk. The path includes the
 * application's name, so the identity must be set beforehand.
 */
#include "platform/DataDir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/Application.h"

namespace engine {
namespace fs = std::filesystem;

std::string defaultDataDir() {
    const std::string& name = Application::name();
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/') return (fs::path(xdg) / name).string();
    const char* home = std::getenv("HOME");
    // With HOME=/home/u and the name "app" this gives /home/u/.local/share/app.
    if (home && home[0] != '\0') return (fs::path(home) / ".local" / "share" / name).string();
    return "./" + name + "-data";
}

bool prepareDataDir(const std::string& dir, std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return false;
    };
    if (dir.empty()) return fail("cannot prepare the data folder: the path is empty");
    const std::string head = "cannot use the data folder '" + dir + "': ";

    std::error_code ec;
    // Follows symbolic links, so a link to a folder passes.
    auto status = fs::status(dir, ec);
    if (fs::exists(status) && !fs::is_directory(status)) return fail(head + "it exists and is not a folder");
    // An existing folder is no error here; ec is set only on real failure.
    fs::create_directories(dir, ec);
    if (ec) return fail(head + "cannot create it (" + ec.message() + ")");

    // Permission bits alone don't tell (root, read-only mounts, full quotas):
    // actually create a file.
    std::string probe = (fs::path(dir) / (".write-probe-" + std::to_string(::getpid()))).string();
    // The process id keeps concurrent runs apart; without O_EXCL, a leftover probe of the same
    // name is reused.
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail(head + "it is not writable (" + std::strerror(errno) + ")");
    ::close(fd);
    if (::unlink(probe.c_str()) != 0)
        return fail(head + "could not remove the probe file '" + probe + "' (" + std::strerror(errno) + ")");
    return true;
}

}  // namespace engine
