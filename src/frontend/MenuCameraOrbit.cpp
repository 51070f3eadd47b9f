/*
 * Moves a camera round a circle from a single angle: start() sets it, update() advances it, and
 * place() turns it into a position and a view direction.
 */
#include "frontend/MenuCameraOrbit.h"

#include <cmath>

#include "platform/Time.h"

VT_REGISTER(MenuCameraOrbit, 0) {
    c.field("centre", &MenuCameraOrbit::centre);
    c.field("radius", &MenuCameraOrbit::radius);
    c.field("height", &MenuCameraOrbit::height);
    c.field("lookHeight", &MenuCameraOrbit::lookHeight);
    c.field("degreesPerSecond", &MenuCameraOrbit::degreesPerSecond);
    c.field("startDegrees", &MenuCameraOrbit::startDegrees);
}

void MenuCameraOrbit::start() {
    degrees_ = startDegrees;
    place();
}

void MenuCameraOrbit::update() {
    // Wrapped at a full turn, so the angle stays small and keeps its float precision however long
    // the menu is open: 359.9 + 0.3 becomes 0.2.
    degrees_ = std::fmod(degrees_ + degreesPerSecond * engine::Time::unscaledDeltaTime(), 360.0f);
    place();
}

void MenuCameraOrbit::place() {
    using engine::Vec3;
    const float a = degrees_ * engine::kDeg2Rad;
    // At 0 degrees the eye is at z = -radius, at 90 degrees at x = +radius.
    Vec3 eye = centre + Vec3{std::sin(a) * radius, height, -std::cos(a) * radius};
    Vec3 target = centre + Vec3{0, lookHeight, 0};
    transform().setPosition(eye);
    transform().setRotation(engine::Quat::lookRotation(target - eye));
}
