/*
 * Keeps a camera behind a target by easing yaw, height, distance and a measured speed toward what
 * the target's transform asks for. The first update with a target snaps these values into place;
 * later ones ease them and then position the camera. The previous target position carries over
 * between frames to give the speed.
 */
#include "platform/vehicles/ChaseCamera.h"

#include <cmath>

#include "platform/Time.h"

namespace engine {

// Late in the late updates, with the follow camera: after whatever moved the car.
VT_REGISTER(ChaseCamera, 10000) {
    c.field("target", &ChaseCamera::target);
    c.field("distance", &ChaseCamera::distance);
    c.field("height", &ChaseCamera::height);
    c.field("lookHeight", &ChaseCamera::lookHeight);
    c.field("speedPullback", &ChaseCamera::speedPullback);
    c.field("maxPullback", &ChaseCamera::maxPullback);
    c.field("rotationDamping", &ChaseCamera::rotationDamping);
    c.field("heightDamping", &ChaseCamera::heightDamping);
    c.field("distanceDamping", &ChaseCamera::distanceDamping);
}

namespace {
constexpr float kRadToDeg = 57.29577951308232f;

float headingOf(const Transform& t) {
    Vec3 f = t.forward();
    // Degrees from +z toward +x: a forward of (1, 0, 0) gives 90.
    return std::atan2(f.x, f.z) * kRadToDeg;
}
// The share of the way to go in `dt` for a damping rate: the same path
// whatever the frame rate.
float approach(float rate, float dt) { return 1.0f - std::exp(-std::max(0.0f, rate) * dt); }
}  // namespace

void ChaseCamera::onEnable() {
    placed_ = false;
    if (Transform* t = target.get()) snap(*t);
}

void ChaseCamera::snap(const Transform& t) {
    yaw_ = headingOf(t);
    y_ = t.position().y + height;
    dist_ = distance;
    speed_ = 0;
    last_ = t.position();
    placed_ = true;
    place(t);
}

void ChaseCamera::lateUpdate() {
    Transform* t = target.get();
    if (!t) return;
    if (!placed_) {
        snap(*t);
        return;
    }
    float dt = Time::deltaTime();
    Vec3 at = t->position();
    // With no time passed the easing is skipped, which also avoids dividing by zero, but the
    // camera is still placed.
    if (dt > 0) {
        // Distance over time has no sign, so reversing draws the camera back too.
        float moved = (at - last_).length() / dt;
        speed_ += (moved - speed_) * approach(4, dt);
        yaw_ = lerpAngle(yaw_, headingOf(*t), approach(rotationDamping, dt));
        y_ += (at.y + height - y_) * approach(heightDamping, dt);
        // With the defaults, 20 m/s asks for 7 + 2.4 = 9.4 metres; from 25 m/s it stays at 10.
        float want = distance + std::min(maxPullback, speed_ * speedPullback);
        dist_ += (want - dist_) * approach(distanceDamping, dt);
    }
    last_ = at;
    place(*t);
}

void ChaseCamera::place(const Transform& t) {
    Vec3 at = t.position();
    Vec3 pos = at - Quat::euler(0, yaw_, 0) * Vec3::forward() * dist_;
    pos.y = y_;
    Transform& self = transform();
    self.setPosition(pos);
    self.lookAt(at + Vec3{0, lookHeight, 0});
}

}  // namespace engine
