/*
 * Eases the object's heading and height separately toward the target's, then rebuilds its position
 * from them on each late update.
 */
#include "platform/camera/SmoothFollow.h"

#include "platform/Time.h"

namespace engine {

// Late in the late updates: after any behaviour that moves the target there.
VT_REGISTER(SmoothFollow, 10000) {
    c.field("target", &SmoothFollow::target);
    c.field("distance", &SmoothFollow::distance);
    c.field("height", &SmoothFollow::height);
    c.field("rotationDamping", &SmoothFollow::rotationDamping);
    c.field("heightDamping", &SmoothFollow::heightDamping);
}

void SmoothFollow::lateUpdate() {
    Transform* t = target.get();
    if (!t) return;
    float dt = static_cast<float>(Time::deltaTime());
    Vec3 targetPos = t->position();
    float wantedYaw = t->eulerAngles().y;
    float wantedHeight = targetPos.y + height;

    Transform& self = transform();
    // At 60 frames a second the default 3 gives 3/60 = 0.05, a twentieth of the remaining turn.
    float yaw = lerpAngle(self.eulerAngles().y, wantedYaw, rotationDamping * dt);
    float y = lerp(self.position().y, wantedHeight, heightDamping * dt);

    // Only yaw turns the offset, so a target that pitches or rolls does not swing the camera.
    Vec3 pos = targetPos - Quat::euler(0, yaw, 0) * Vec3::forward() * distance;
    pos.y = y;
    self.setPosition(pos);
    // Must follow the move; the heading set here is where the next frame's easing starts.
    self.lookAt(targetPos);
}

}  // namespace engine
