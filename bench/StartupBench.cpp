// Start-up: the game's program started headless for one frame, as a player
// starts it (a data folder that already has its store), in a process of its
// own each time (nothing made in an earlier run is kept). Two figures: the
// time from the program's start (its main) to the end of its first frame,
// which the program reports, and the whole process from its launch to its
// exit, loading its libraries and tearing down included.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

// The game's program beside this one (both are built into the same folder).
std::string programPath() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : (self.parent_path() / "voltarine").string();
}

// Runs the program once; its diagnostics go to `log`.
bool runOnce(const std::string& program, std::vector<char*>& argv, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The program's own start-up figure from its diagnostics, or a negative number.
double reportedMs(const std::string& log) {
    std::FILE* f = std::fopen(log.c_str(), "r");
    if (!f) return -1;
    char line[512];
    double ms = -1;
    const char* key = "the first frame is done ";
    while (std::fgets(line, sizeof line, f))
        if (const char* at = std::strstr(line, key)) ms = std::atof(at + std::strlen(key));
    std::fclose(f);
    return ms;
}

void BM_StartUpToFirstFrame(benchmark::State& state) {
    const std::string program = programPath();
    if (program.empty() || !std::filesystem::exists(program)) {
        state.SkipWithError("the game's program is not built beside the benchmarks");
        return;
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vt-startup-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string data = (dir / "data").string(), log = (dir / "stderr.txt").string();
    std::vector<std::string> args = {program, "--headless", "--frames", "1", "--verbose", "--data-dir", data};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (!runOnce(program, argv, log) || reportedMs(log) < 0) {  // makes the store; the measured runs find it
        state.SkipWithError("the game's program did not run to its end, or did not report its first frame");
        std::filesystem::remove_all(dir);
        return;
    }
    double inProgram = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bool ok = runOnce(program, argv, log);
        auto t1 = std::chrono::steady_clock::now();
        double ms = reportedMs(log);
        if (!ok || ms < 0) {
            state.SkipWithError("the game's program did not run to its end, or did not report its first frame");
            break;
        }
        inProgram += ms;
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (state.iterations() > 0) state.counters["toFirstFrame_ms"] = inProgram / double(state.iterations());
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartUpToFirstFrame)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
