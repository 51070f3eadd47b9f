/*
 * Shifts its object a little each frame in its own space, by game time, so a time scale of 0 stops
 * it.
 */
#include "frontend/NewBehaviourScript.h"

#include "platform/Time.h"

VT_REGISTER(NewBehaviourScript, 0) { c.field("speed", &NewBehaviourScript::speed); }

void NewBehaviourScript::update() {
    transform().translate(engine::Vec3::right() * (speed * engine::Time::deltaTime()), engine::Transform::Space::Self);
}
