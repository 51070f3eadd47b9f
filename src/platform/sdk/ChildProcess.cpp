/*
 * Wraps posix_spawn: attaches file actions that redirect the standard streams and returns the
 * spawn error as a value.
 */
#include "platform/sdk/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>

#include <cerrno>

extern char** environ;

namespace engine {

int ChildProcess::start(const std::vector<std::string>& argv, bool searchPath, bool quiet, pid_t* pid) {
    if (argv.empty()) return EINVAL;
    // The spawn calls take non-const char pointers, so the arguments are copied. args points into
    // copy, which must stay alive and unchanged until the spawn returns.
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (auto& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    if (quiet) {
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    }
    const int err = searchPath ? posix_spawnp(pid, args[0], &files, nullptr, args.data(), environ)
                               : posix_spawn(pid, args[0], &files, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    return err;
}

}  // namespace engine
