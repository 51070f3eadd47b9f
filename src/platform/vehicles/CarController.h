// The vehicle kit's car: a Bullet raycast vehicle on the Rigidbody of its
// object. Each wheel is a ray from a point of the body down to the ground
// with a spring and damper along it; the tyres push the body forward (engine),
// hold it back (brakes, rolling resistance) and sideways (grip), limited by
// how hard the wheel is pressed on the ground. The front wheels steer, less
// far the faster the car goes.
//
// The body's centre of mass is its object's origin: put the origin low (at
// the axles) and the body's colliders above it, and the car leans in turns
// without rolling over. The wheel objects listed in `wheels` are the visible
// wheels; where they stand when the car starts is where the wheels are at
// full extension, and from then on the car places them every frame (spring
// travel, steering, rolling), so they carry no colliders of their own.
//
// Input comes from the virtual-input layer (the kit's driving controls write
// it), or from code with setInput() when `readInput` is false:
//   axis `steeringAxis` -1..1 (left..right), axis `pedalAxis` -1..1 (brake or
//   reverse..accelerate), held buttons `accelerateButton`, `brakeButton`.
// The brake pedal brakes while the car rolls forward; held at a standstill it
// reverses. With no pedal a slow car holds itself still (a parking brake), so
// it rests on a slope.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/Engine.h"

namespace engine {

class Rigidbody;

class CarController : public Behaviour {
    VT_COMPONENT(CarController)
public:
    ~CarController() override;

    // ---- wheels ----
    std::vector<Ref<Transform>> wheels;  // the visible wheels; the first `steeredWheels` are the front ones
    int steeredWheels = 2;
    bool frontDrive = false;  // the steered wheels are driven
    bool rearDrive = true;    // the others are driven
    float wheelRadius = 0.4f;

    // ---- suspension and tyres ----
    float suspensionRestLength = 0.3f;  // spring length at full extension, metres
    float suspensionStiffness = 30;     // spring force per metre per kilogram of the car
    float suspensionCompression = 2.8f; // damping while the spring shortens
    float suspensionRelaxation = 3.5f;  // damping while it lengthens
    float maxSuspensionTravel = 0.3f;   // metres
    float grip = 1.4f;                  // tyre friction: about the sideways pull in g a tyre holds
    float rollInfluence = 0.3f;         // 0..1: how much of the tyres' sideways pull leans the body

    // ---- engine, brakes, steering ----
    float engineForce = 7000;        // newtons at full throttle, shared by the driven wheels
    float reverseForce = 4000;       // newtons in reverse
    float brakeForce = 9000;         // newtons at full brake, shared by all wheels
    float rollingResistance = 1500;   // newtons with no pedal pressed
    float holdSpeed = 0.8f;          // m/s: below it, with no pedal, the car holds itself still
    float reverseDelay = 0.3f;       // seconds at a standstill with the brake held before reversing
    float maxSpeed = 24;             // m/s forward
    float maxReverseSpeed = 7;       // m/s backward
    float maxSteerAngle = 35;        // degrees at a standstill
    float steerAngleAtSpeed = 9;     // degrees at `steerLimitSpeed` and faster
    float steerLimitSpeed = 22;      // m/s
    float steerRate = 150;           // degrees per second the wheels turn toward the asked angle

    // ---- input ----
    bool readInput = true;  // read the virtual-input layer; false: setInput() drives
    std::string steeringAxis = "Steering";
    std::string pedalAxis = "Pedal";
    std::string accelerateButton = "Accelerate";
    std::string brakeButton = "Brake";

    // steer -1..1, throttle 0..1, brake 0..1 (used when readInput is false).
    void setInput(float steer, float throttle, float brake);

    // Signed speed along the car's forward axis, m/s (negative backing up).
    float forwardSpeed() const;
    // The front wheels' angle now, degrees (positive to the right).
    float steerAngle() const { return steerDeg_; }
    // The largest angle the front wheels may take at `speed` m/s.
    float steerLimit(float speed) const;
    // Wheels that touched the ground in the last physics step.
    int wheelsOnGround() const { return onGround_; }
    bool reversing() const { return reversing_; }

    void awake() override;
    void onEnable() override;
    void onDisable() override;
    void lateUpdate() override;

    struct Native;

private:
    Rigidbody* body() const;
    bool bind();  // (re)builds the Bullet vehicle on the body's current Bullet object
    void unbind();
    void drive(float dt);  // one physics step: pedals and steering to the wheels, then the vehicle
    void placeWheels();

    std::unique_ptr<Native> native_;
    std::vector<Vec3> restPoints_;  // wheel centres at full extension, in the car's frame
    std::vector<Quat> restTurns_;   // wheel rotations in the car's frame
    float steerIn_ = 0, throttleIn_ = 0, brakeIn_ = 0;
    float steerDeg_ = 0;
    float stoppedFor_ = 0;
    int onGround_ = 0;
    bool reversing_ = false;
};

}  // namespace engine
