// The short soak run: the autoplay bot plays the first two levels of the real
// gameplay scene headless with a fixed seed, each started on its own in a
// fresh data folder. Every level must be won. (The full run of all 31 levels
// with three seeds on the sanitized build: assets/scripts/soak.sh.)
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include <gmock/gmock.h>

#include "TestSupport.h"

using nlohmann::json;
using testing::HasSubstr;

TEST(HarnessSoak, FirstTwoLevelsAreWon) {
    testing_support::TempDir tmp;
    for (int level : {0, 1}) {
        SCOPED_TRACE("level index " + std::to_string(level));
        const std::string trace = tmp.path() + "/level.jsonl", out = tmp.path() + "/out.txt";
        // Frames, not seconds: game time stands still at an end screen.
        std::string cmd = std::string(VT_BINARY_DIR) + "/voltarine --headless --seed 1 --autoplay --frames 100000 --level " +
                          std::to_string(level) + " --trace " + trace + " >" + out + " 2>&1";
        int rc = std::system(cmd.c_str());
        std::ifstream o(out);
        std::stringstream text;
        text << o.rdbuf();
        ASSERT_TRUE(WIFEXITED(rc)) << text.str();
        EXPECT_EQ(WEXITSTATUS(rc), 0) << text.str();
        EXPECT_THAT(text.str(), HasSubstr("level " + std::to_string(level + 1) + ": won"));
        std::ifstream in(trace);
        std::string line;
        int ends = 0;
        while (std::getline(in, line)) {
            json j = json::parse(line);
            if (j["type"] != "level_end") continue;
            ++ends;
            EXPECT_EQ(j["level"], level);
            EXPECT_EQ(j["result"], "won") << line;
        }
        EXPECT_EQ(ends, 1);
    }
}
