/*
 * Turns its object about y in game time, starting from the rotation the scene gives it.
 */
#include "frontend/Rotate.h"

#include "platform/Time.h"

VT_REGISTER(Rotate, 0) { c.field("angle", &Rotate::angle); }

void Rotate::start() { angle = transform().eulerAngles(); }

void Rotate::update() {
    angle.y += kDegreesPerSecond * engine::Time::deltaTime();
    transform().setEulerAngles(angle);
}
