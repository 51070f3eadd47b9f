// The vehicle kit's chase camera: behind and above a car, turning after its
// heading with damping (so a turn swings the view round smoothly instead of
// snapping), drawing back a little the faster the car goes, and looking at a
// point just above it. When the camera object is switched on it starts
// right behind the car. It places its object after every per-frame update.
#pragma once

#include "platform/Engine.h"

namespace engine {

class ChaseCamera : public Behaviour {
    VT_COMPONENT(ChaseCamera)
public:
    Ref<Transform> target;        // the car
    float distance = 7;           // metres behind the car at a standstill
    float height = 2.6f;          // metres above it
    float lookHeight = 1.0f;      // the point looked at, above the car
    float speedPullback = 0.12f;  // extra metres behind per m/s of speed
    float maxPullback = 3;        // at most this much farther back
    float rotationDamping = 3;    // per second: how quickly it swings behind a new heading
    float heightDamping = 3;
    float distanceDamping = 2;

    // Where it is now: the distance behind the car and the heading it follows (degrees).
    float currentDistance() const { return dist_; }
    float currentYaw() const { return yaw_; }

    void onEnable() override;
    void lateUpdate() override;

private:
    void snap(const Transform& t);
    void place(const Transform& t);
    bool placed_ = false;
    float yaw_ = 0, y_ = 0, dist_ = 0, speed_ = 0;
    Vec3 last_;
};

}  // namespace engine
