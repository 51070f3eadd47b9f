// Shared helpers for tests that run the engine.
#pragma once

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
