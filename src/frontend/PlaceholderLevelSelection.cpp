/*
 * Writes the player's choice to the progress store and then starts the scene load. The writes come
 * first, so that the scene being opened finds them.
 */
#include "frontend/PlaceholderLevelSelection.h"

#include "core/Progress.h"
#include "platform/Log.h"

VT_REGISTER(PlaceholderLevelSelection, 0) {
    c.method("ChooseLevel", &PlaceholderLevelSelection::ChooseLevel);
    c.method("ChooseFreeMode", &PlaceholderLevelSelection::ChooseFreeMode);
    c.method("Back", &PlaceholderLevelSelection::Back);
}

void PlaceholderLevelSelection::ChooseLevel(int levelNumber) {
    // Levels count from 1 here and from 0 in the store, so level 1 is stored as 0 and level 30 as
    // 29; hence the + 1 on the last stored index. A number out of range stores nothing and loads
    // nothing.
    if (levelNumber < 1 || levelNumber > progress::kLastMissionLevel + 1) {
        engine::Log::error("level selection: no mission level " + std::to_string(levelNumber) + " (1..30)");
        return;
    }
    progress::setInt(progress::kCurrentLevel, levelNumber - 1);
    progress::setInt(progress::kFreeMode, 0);
    engine::Engine::current().loadSceneAsync("GamePlay");
}

void PlaceholderLevelSelection::ChooseFreeMode() {
    progress::setInt(progress::kFreeMode, 1);
    engine::Engine::current().loadSceneAsync("GamePlay");
}

void PlaceholderLevelSelection::Back() { engine::Engine::current().loadSceneAsync("MainMenu"); }
