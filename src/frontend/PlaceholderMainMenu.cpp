/*
 * Resets the time scale on waking and starts the load of the level selection on play.
 */
#include "frontend/PlaceholderMainMenu.h"

#include "platform/Time.h"

VT_REGISTER(PlaceholderMainMenu, 0) { c.method("Play", &PlaceholderMainMenu::Play); }

void PlaceholderMainMenu::awake() { engine::Time::setTimeScale(1); }
void PlaceholderMainMenu::Play() { engine::Engine::current().loadSceneAsync("LevelSelection"); }
