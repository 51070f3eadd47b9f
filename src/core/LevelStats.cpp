/*
 * Registers a level's time limit and winning points by name.
 */
#include "core/LevelStats.h"

VT_REGISTER(LevelStats, 0) {
    c.field("time", &LevelStats::time);
    c.field("pointsToWin", &LevelStats::pointsToWin);
}
