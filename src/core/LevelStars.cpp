/*
 * Rates won missions and keeps each one's best rating in the progress store, reading and writing
 * through the same key.
 */
#include "core/LevelStars.h"

#include <algorithm>

#include "core/Progress.h"

std::string LevelStars::key(int level) { return std::string(progress::kLevelStars) + std::to_string(level); }

namespace {
bool isMission(int level) { return level >= 0 && level <= progress::kLastMissionLevel; }
}  // namespace

int LevelStars::get(int level) {
    if (!isMission(level)) return 0;
    int v = progress::getInt(key(level));
    return v >= 1 && v <= kMax ? v : 0;
}

int LevelStars::rate(float health, float fullHealth, float timeLeft, float levelTime) {
    int stars = 1;
    // Both bounds are inclusive: 50 of 100 health with 40 of 120 s left rates 3.
    if (fullHealth > 0 && health >= fullHealth * 0.5f) ++stars;
    if (levelTime > 0 && timeLeft >= levelTime / 3.0f) ++stars;
    return stars;
}

void LevelStars::record(int level, int stars) {
    if (!isMission(level)) return;
    stars = std::clamp(stars, 1, kMax);
    // An out-of-range stored value, say 7, reads as 0 here, so even one star replaces it.
    if (stars > get(level)) progress::setInt(key(level), stars);
}
