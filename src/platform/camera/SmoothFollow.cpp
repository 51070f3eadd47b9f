#include "platform/camera/SmoothFollow.h"

#include <algorithm>

#include "platform/Time.h"
#include "platform/physics/Physics.h"

namespace engine {

// Late in the late updates: after any behaviour that moves the target there.
VT_REGISTER(SmoothFollow, 10000) {
    c.field("target", &SmoothFollow::target);
    c.field("distance", &SmoothFollow::distance);
    c.field("height", &SmoothFollow::height);
    c.field("rotationDamping", &SmoothFollow::rotationDamping);
    c.field("heightDamping", &SmoothFollow::heightDamping);
    c.field("pullIn", &SmoothFollow::pullIn);
    c.field("clearance", &SmoothFollow::clearance);
}

Vec3 SmoothFollow::clearOfWalls(const Vec3& targetPos, const Vec3& wanted) const {
    Vec3 d = wanted - targetPos;
    const float len = d.length();
    if (len < 1e-4f) return wanted;
    d = d * (1.0f / len);
    // Only what has no body stands for the city's walls: cars, characters and
    // thrown props pass in front of the camera without pushing it about.
    RaycastHit h;
    if (!Physics::raycastStatic(targetPos, d, len + clearance, h)) return wanted;
    return targetPos + d * std::max(0.0f, h.distance - clearance);
}

void SmoothFollow::lateUpdate() {
    Transform* t = target.get();
    if (!t) return;
    float dt = static_cast<float>(Time::deltaTime());
    Vec3 targetPos = t->position();
    float wantedYaw = t->eulerAngles().y;
    float wantedHeight = targetPos.y + height;

    Transform& self = transform();
    // Damped from the unobstructed place (a camera pulled in front of a wall
    // sits on the same line, so only its height differs), with whatever else
    // moved the camera since the last frame (a shake) taken in as before.
    const Vec3 from = placed_ ? free_ + (self.position() - shown_) : self.position();
    float yaw = lerpAngle(self.eulerAngles().y, wantedYaw, rotationDamping * dt);
    float y = lerp(from.y, wantedHeight, heightDamping * dt);

    Vec3 pos = targetPos - Quat::euler(0, yaw, 0) * Vec3::forward() * distance;
    pos.y = y;
    free_ = pos;
    placed_ = true;
    if (pullIn) pos = clearOfWalls(targetPos, pos);
    shown_ = pos;
    self.setPosition(pos);
    self.lookAt(targetPos);
}

}  // namespace engine
