/*
 * Changes process-wide state for a test in constructors and puts it back in destructors: a folder
 * on disk, the file size limit with its signal, and the engine's store and clock.
 */
#include "TestSupport.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace testing_support {

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vt-test-XXXXXX").string();
    char* p = mkdtemp(tmpl.data());
    path_ = p ? p : tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& rel, const std::string& text) const {
    std::filesystem::path p = std::filesystem::path(path_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

FileSizeLimit::FileSizeLimit(uint64_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    oldHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lower = saved_;
    // Only the soft limit goes down; the hard limit stays, so lift can raise it again without
    // privileges.
    lower.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &lower);
}

void FileSizeLimit::lift() {
    // A test may lift the limit early; the destructor's second call then does nothing.
    if (lifted_) return;
    lifted_ = true;
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, oldHandler_);
}

EngineTest::EngineTest() {
    engine::Store::instance().resetForTests();
    engine::Random::seed(1234);
}

EngineTest::~EngineTest() {
    // The engine goes first, so that nothing it does while closing reaches the store and clock
    // after their reset.
    engine_.reset();
    engine::Store::instance().resetForTests();
    engine::Time::reset();
}

void EngineTest::startEngine(const std::string& assetsDir) {
    engine::Engine::Config cfg;
    cfg.assetsDir = assetsDir.empty() ? assets_.path() : assetsDir;
    cfg.headless = true;
    engine_ = std::make_unique<engine::Engine>(cfg);
}

}  // namespace testing_support
