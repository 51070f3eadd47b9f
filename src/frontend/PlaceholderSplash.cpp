/*
 * Moves on through a delayed call made by name, so MoveOn must stay registered under that name.
 */
#include "frontend/PlaceholderSplash.h"

VT_REGISTER(PlaceholderSplash, 0) {
    c.field("seconds", &PlaceholderSplash::seconds);
    c.method("MoveOn", &PlaceholderSplash::MoveOn);
}

void PlaceholderSplash::start() { invoke("MoveOn", seconds); }
void PlaceholderSplash::MoveOn() { engine::Engine::current().loadScene(1); }
