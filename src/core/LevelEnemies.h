// Which enemies a level brings: put on a level object (a child of
// GameManager.Levels) next to its LevelStats. When the level starts, the
// gameplay manager spawns from this list instead of its own: `enemyCounter`
// says how many of the first templates are drawn from (a template listed
// twice is drawn twice as often), and `alwaysActiveEnemies`, when above 0,
// how many enemies the first wave places and replacements keep alive.
#pragma once

#include <vector>

#include "platform/Engine.h"

class GameManager;

class LevelEnemies : public engine::Behaviour {
    VT_COMPONENT(LevelEnemies)
public:
    std::vector<engine::Ref<engine::GameObject>> enemies;
    int enemyCounter = 1;
    int alwaysActiveEnemies = 0;  // 0: keep the manager's

    // Hands this level's enemies to the manager; a counter beyond the list
    // is cut to the list (and logged), so every draw names a template.
    void applyTo(GameManager& gm) const;
};
