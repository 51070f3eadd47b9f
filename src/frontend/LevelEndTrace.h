// Adds the "level_end" record to the trace: which level ended, won or lost,
// and why (the points reached, the player's death, the time running out),
// with the points and the time played. It reads only other records: "level"
// (a level started), "health", "points" and "screen" (the win or lose screen
// shown), and writes its record at the end of the frame the screen came in.
// Installed by the program whenever its trace is on; tests make their own.
#pragma once

#include <nlohmann/json.hpp>

namespace game {

class LevelEndTrace {
public:
    LevelEndTrace();
    ~LevelEndTrace();
    LevelEndTrace(const LevelEndTrace&) = delete;
    LevelEndTrace& operator=(const LevelEndTrace&) = delete;

private:
    void onRecord(const nlohmann::json& r);
    void flush();

    bool inLevel_ = false;
    int level_ = -1;
    double startedAt_ = 0;
    float health_ = 1;
    int points_ = 0;
    nlohmann::json pending_;  // the record to write at the end of the frame
    int sink_ = 0;
    int hook_ = 0;
};

}  // namespace game
