#include "player/ShakeObject.h"

#include "platform/Random.h"
#include "platform/Time.h"
#include "platform/render/Camera.h"

using namespace engine;

VT_REGISTER(ShakeObject, 0) {
    c.field("shakeTimer", &ShakeObject::shakeTimer);
    c.field("shakeAmount", &ShakeObject::shakeAmount);
}

void ShakeObject::ShakeCamera(float shakePower, float shakeDuration) {
    shakeAmount = shakePower;
    shakeTimer = shakeDuration;
}

void ShakeObject::update() {
    // Tested before it is counted down: a shake of duration 0 still moves the camera once.
    if (shakeTimer < 0) return;
    Vec2 r = Random::insideUnitCircle() * shakeAmount;
    Camera* cam = Camera::main();
    Transform& t = cam ? cam->transform() : transform();
    Vec3 p = t.position();
    t.setPosition({p.x + r.x, p.y + r.y, p.z});
    shakeTimer -= Time::deltaTime();
}
