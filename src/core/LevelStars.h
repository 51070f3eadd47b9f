// The stars of a won mission level, one to three, kept in the store under
// "LevelStars" followed by the level index ("LevelStars0" .. "LevelStars29").
// A level never won has no key and reads as no stars; a better run raises
// the rating, a worse one never lowers it. The rule (docs/LEVELS.md): one
// star for the win, one more for finishing with at least half the health,
// one more for finishing with at least a third of the level's time left.
#pragma once

#include <string>

class LevelStars {
public:
    static constexpr int kMax = 3;

    static std::string key(int level);
    // The stars stored for mission level `level` (0..29): 0 for a level never
    // won, for any other index, and for a stored value outside 1..3 (a store
    // edited by hand reads as no stars rather than as four).
    static int get(int level);
    // The rating of a win with `health` of `fullHealth` and `timeLeft` of
    // `levelTime` seconds left.
    static int rate(float health, float fullHealth, float timeLeft, float levelTime);
    // Keeps `stars` for mission level `level` when it beats what is stored;
    // free mode and indexes outside the missions keep nothing.
    static void record(int level, int stars);
};
