/*
 * Removes its own object, through the timer set in start() or at once through Destroy().
 */
#include "combat/DestroyBlastEnemies.h"

using namespace engine;

VT_REGISTER(DestroyBlastEnemies, 0) { c.method("Destroy", &DestroyBlastEnemies::Destroy); }

void DestroyBlastEnemies::start() { engine::destroy(&gameObject(), 1.5f); }

void DestroyBlastEnemies::Destroy() { engine::destroy(&gameObject()); }
