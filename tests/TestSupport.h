// Shared helpers for tests that run the engine.
#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Store.h"
#include "platform/Time.h"

namespace testing_support {

// A temporary folder removed when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    // Writes `text` to path()/rel, creating folders.
    void write(const std::string& rel, const std::string& text) const;

private:
    std::string path_;
};

// Lowers the process's file size limit (RLIMIT_FSIZE) for a test and puts it
// back after; the signal that would end the process at the limit is ignored
// meanwhile, so writes past it fail with EFBIG as on a full disk.
class FileSizeLimit {
public:
    explicit FileSizeLimit(uint64_t bytes);
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    void lift();

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
    bool lifted_ = false;
};

// An engine over a temporary assets folder, with a fresh in-memory store and seed.
class EngineTest : public ::testing::Test {
protected:
    EngineTest();
    ~EngineTest() override;
    engine::Engine& eng() { return *engine_; }
    // Starts the engine on the given assets folder (default: a fresh temp folder).
    void startEngine(const std::string& assetsDir = "");
    void frames(int n) { engine_->runFrames(n); }
    void seconds(double s) { engine_->runSeconds(s); }
    TempDir assets_;
    std::unique_ptr<engine::Engine> engine_;
};

}  // namespace testing_support
