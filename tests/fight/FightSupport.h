// Shared set-up of the fight tests: an engine on the game's own assets
// (templates and animation controllers as shipped), and small builders.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "TestSupport.h"
#include "platform/Time.h"

namespace fight_test {

class FightTest : public testing_support::EngineTest {
protected:
    void SetUp() override { startEngine(VT_SOURCE_DIR "/assets"); }
    // Builds objects from inline JSON into the running scene; asserts they loaded.
    engine::GameObject* spawn(const nlohmann::json& object) {
        auto roots = eng().scenes().spawnData(nlohmann::json::array({object}), "fixture");
        EXPECT_EQ(roots.size(), 1u) << object.dump();
        return roots.empty() ? nullptr : roots[0];
    }
    // n physics steps (one per frame of exactly the fixed step).
    void steps(int n) { eng().runFrames(n, engine::Time::kFixedStep); }
};

}  // namespace fight_test
