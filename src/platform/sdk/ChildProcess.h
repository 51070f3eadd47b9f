#pragma once
// Starting a helper program of the desktop (a link opener, a notifier) without
// a shell: the arguments go to the program as they are, so texts from data can
// never become commands. The caller keeps the pid and reaps it.
#include <sys/types.h>

#include <string>
#include <vector>

namespace engine {

struct ChildProcess {
    // Starts argv[0] with argv, its standard input from /dev/null (and its
    // output too when `quiet`); `searchPath` looks argv[0] up on PATH.
    // Returns 0 and sets *pid, or the errno of the failure.
    static int start(const std::vector<std::string>& argv, bool searchPath, bool quiet, pid_t* pid);
};

}  // namespace engine
