/*
 * Two methods pass control between them: rung() idles and schedules callrung() by name, and
 * callrung() plays the shake. Both names must stay registered, since they are looked up as text.
 */
#include "frontend/itemMoreGame.h"

#include "platform/Random.h"
#include "platform/anim/Animator.h"

using namespace engine;

VT_REGISTER(itemMoreGame, 0) {
    c.field("_ani", &itemMoreGame::_ani);
    c.method("rung", &itemMoreGame::rung);
    c.method("callrung", &itemMoreGame::callrung);
}

void itemMoreGame::start() { rung(); }

void itemMoreGame::rung() {
    if (Animator* a = _ani.get()) a->play("idle", 0, 0);
    invoke("callrung", Random::range(0.8f, 2.0f));
}

void itemMoreGame::callrung() {
    if (Animator* a = _ani.get()) a->play("rung", 0, 0);
}
