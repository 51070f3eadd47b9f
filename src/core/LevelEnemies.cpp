/*
 * Puts a level's own enemy settings in place of the manager's, checking the list and the draw
 * count before they are copied.
 */
#include "core/LevelEnemies.h"

#include <string>

#include "core/GameManager.h"
#include "platform/Log.h"

using namespace engine;

VT_REGISTER(LevelEnemies, 0) {
    c.field("enemies", &LevelEnemies::enemies);
    c.field("enemyCounter", &LevelEnemies::enemyCounter);
    c.field("alwaysActiveEnemies", &LevelEnemies::alwaysActiveEnemies);
}

void LevelEnemies::applyTo(GameManager& gm) const {
    // Leaving before the first write keeps the manager's list, counter and wave size together as
    // one matching set.
    if (enemies.empty()) {
        Log::error("LevelEnemies on '" + gameObject().name() + "': no enemy templates; the level keeps the manager's");
        return;
    }
    gm.enemies = enemies;
    int counter = enemyCounter;
    const int listed = static_cast<int>(enemies.size());
    // With 3 templates, a counter of 0 or 5 becomes 3, while 2 stays.
    if (counter < 1 || counter > listed) {
        Log::error("LevelEnemies on '" + gameObject().name() + "': enemyCounter " + std::to_string(counter) +
                   " does not fit its " + std::to_string(listed) + " templates; using " + std::to_string(listed));
        counter = listed;
    }
    gm.enemyCounter = counter;
    if (alwaysActiveEnemies > 0) gm.alwaysActiveEnemies = alwaysActiveEnemies;
}
