#include "platform/vehicles/CarController.h"

#include <algorithm>
#include <cmath>

#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <btBulletDynamicsCommon.h>

#include "platform/Log.h"
#include "platform/Time.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/physics/Rigidbody.h"

namespace engine {

VT_REGISTER(CarController, 0) {
    c.field("wheels", &CarController::wheels);
    c.field("steeredWheels", &CarController::steeredWheels);
    c.field("frontDrive", &CarController::frontDrive);
    c.field("rearDrive", &CarController::rearDrive);
    c.field("wheelRadius", &CarController::wheelRadius);
    c.field("suspensionRestLength", &CarController::suspensionRestLength);
    c.field("suspensionStiffness", &CarController::suspensionStiffness);
    c.field("suspensionCompression", &CarController::suspensionCompression);
    c.field("suspensionRelaxation", &CarController::suspensionRelaxation);
    c.field("maxSuspensionTravel", &CarController::maxSuspensionTravel);
    c.field("grip", &CarController::grip);
    c.field("rollInfluence", &CarController::rollInfluence);
    c.field("engineForce", &CarController::engineForce);
    c.field("reverseForce", &CarController::reverseForce);
    c.field("brakeForce", &CarController::brakeForce);
    c.field("rollingResistance", &CarController::rollingResistance);
    c.field("holdSpeed", &CarController::holdSpeed);
    c.field("reverseDelay", &CarController::reverseDelay);
    c.field("maxSpeed", &CarController::maxSpeed);
    c.field("maxReverseSpeed", &CarController::maxReverseSpeed);
    c.field("maxSteerAngle", &CarController::maxSteerAngle);
    c.field("steerAngleAtSpeed", &CarController::steerAngleAtSpeed);
    c.field("steerLimitSpeed", &CarController::steerLimitSpeed);
    c.field("steerRate", &CarController::steerRate);
    c.field("readInput", &CarController::readInput);
    c.field("steeringAxis", &CarController::steeringAxis);
    c.field("pedalAxis", &CarController::pedalAxis);
    c.field("accelerateButton", &CarController::accelerateButton);
    c.field("brakeButton", &CarController::brakeButton);
}

namespace {

constexpr float kDegToRad = 0.017453292519943295f;

btVector3 bt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 vt(const btVector3& v) { return {float(v.x()), float(v.y()), float(v.z())}; }
Quat vt(const btQuaternion& q) { return {float(q.x()), float(q.y()), float(q.z()), float(q.w())}; }

// The wheels stand on what stops a body: the car's own body, triggers and
// other objects that let things through are not ground.
struct GroundCaster : btVehicleRaycaster {
    btCollisionWorld* world = nullptr;
    const btCollisionObject* self = nullptr;

    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        struct Callback : btCollisionWorld::ClosestRayResultCallback {
            const btCollisionObject* self;
            Callback(const btVector3& a, const btVector3& b, const btCollisionObject* s)
                : ClosestRayResultCallback(a, b), self(s) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (o == self || !o->hasContactResponse()) return false;
                return ClosestRayResultCallback::needsCollision(proxy);
            }
        } cb(from, to, self);
        world->rayTest(from, to, cb);
        if (!cb.hasHit()) return nullptr;
        result.m_hitPointInWorld = cb.m_hitPointWorld;
        result.m_hitNormalInWorld = cb.m_hitNormalWorld.normalized();
        result.m_distFraction = cb.m_closestHitFraction;
        return const_cast<btCollisionObject*>(cb.m_collisionObject);
    }
};

}  // namespace

// The Bullet side: the vehicle and the action through which the world steps
// it, after the body has taken this step's changes.
struct CarController::Native : btActionInterface {
    CarController* owner = nullptr;
    GroundCaster caster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    btRigidBody* chassis = nullptr;
    btDiscreteDynamicsWorld* world = nullptr;

    void updateAction(btCollisionWorld*, btScalar dt) override {
        if (owner->bind()) owner->drive(float(dt));
    }
    void debugDraw(btIDebugDraw*) override {}
};

CarController::~CarController() {
    if (native_) native_->world->removeAction(native_.get());
}

Rigidbody* CarController::body() const { return gameObject().getComponent<Rigidbody>(); }

void CarController::awake() {
    // Where the wheels stand now is where they hang at full extension.
    restPoints_.clear();
    restTurns_.clear();
    const Transform& car = transform();
    for (const Ref<Transform>& w : wheels) {
        Transform* t = w.get();
        restPoints_.push_back(t ? car.inverseTransformPoint(t->position()) : Vec3{});
        restTurns_.push_back(t ? car.rotation().inverse() * t->rotation() : Quat{});
    }
    if (!body()) Log::error("CarController on '" + gameObject().name() + "': the car needs a Rigidbody on its object");
}

void CarController::onEnable() {
    PhysicsSystem* ps = PhysicsSystem::get();
    if (!ps || native_) return;
    native_ = std::make_unique<Native>();
    native_->owner = this;
    native_->world = &ps->nativeWorld();
    native_->world->addAction(native_.get());
    steerDeg_ = 0;
    stoppedFor_ = 0;
    onGround_ = 0;
    reversing_ = false;
}

void CarController::onDisable() { unbind(); }

void CarController::unbind() {
    if (!native_) return;
    native_->world->removeAction(native_.get());
    // The body may still be in the world (only this component was switched
    // off): let it fall asleep again like any other.
    if (PhysicsSystem* ps = PhysicsSystem::get())
        if (btRigidBody* b = ps->nativeBody(body()); b && b == native_->chassis) b->forceActivationState(ACTIVE_TAG);
    native_.reset();
}

bool CarController::bind() {
    PhysicsSystem* ps = PhysicsSystem::get();
    btRigidBody* now = ps ? ps->nativeBody(body()) : nullptr;
    Native& n = *native_;
    if (!now) {
        n.vehicle.reset();
        n.chassis = nullptr;
        onGround_ = 0;
        return false;
    }
    if (now == n.chassis && n.vehicle) return true;
    // A new body object (the body was rebuilt): a new vehicle on it, with the
    // wheels' spin and steering carried over.
    std::vector<btScalar> spin;
    if (n.vehicle)
        for (int i = 0; i < n.vehicle->getNumWheels(); ++i) spin.push_back(n.vehicle->getWheelInfo(i).m_rotation);
    n.chassis = now;
    n.caster.world = n.world;
    n.caster.self = now;
    btRaycastVehicle::btVehicleTuning tuning;
    tuning.m_suspensionStiffness = suspensionStiffness;
    tuning.m_suspensionCompression = suspensionCompression;
    tuning.m_suspensionDamping = suspensionRelaxation;
    tuning.m_maxSuspensionTravelCm = maxSuspensionTravel * 100;
    tuning.m_frictionSlip = grip;
    // No cap on the spring: a hard landing must not drive the body into the ground.
    tuning.m_maxSuspensionForce = 1e9f;
    n.vehicle = std::make_unique<btRaycastVehicle>(tuning, now, &n.caster);
    n.vehicle->setCoordinateSystem(0, 1, 2);  // right x, up y, forward z
    for (size_t i = 0; i < restPoints_.size(); ++i) {
        Vec3 hang = restPoints_[i] + Vec3{0, suspensionRestLength, 0};
        btWheelInfo& w = n.vehicle->addWheel(bt(hang), btVector3(0, -1, 0), btVector3(-1, 0, 0), suspensionRestLength,
                                             wheelRadius, tuning, int(i) < steeredWheels);
        w.m_rollInfluence = rollInfluence;
        if (i < spin.size()) w.m_rotation = spin[i];
    }
    now->setActivationState(DISABLE_DEACTIVATION);
    return true;
}

void CarController::setInput(float steer, float throttle, float brake) {
    steerIn_ = clamp(steer, -1, 1);
    throttleIn_ = clamp01(throttle);
    brakeIn_ = clamp01(brake);
}

float CarController::forwardSpeed() const {
    Rigidbody* rb = body();
    return rb ? Vec3::dot(rb->velocity(), transform().forward()) : 0.0f;
}

float CarController::steerLimit(float speed) const {
    float t = steerLimitSpeed > 0 ? std::fabs(speed) / steerLimitSpeed : 1.0f;
    return lerp(maxSteerAngle, steerAngleAtSpeed, t);
}

void CarController::drive(float dt) {
    btRaycastVehicle& car = *native_->vehicle;
    if (readInput) {
        float pedal = VirtualInput::axis(pedalAxis);
        steerIn_ = clamp(VirtualInput::axis(steeringAxis), -1, 1);
        throttleIn_ = std::max(VirtualInput::button(accelerateButton) ? 1.0f : 0.0f, std::max(0.0f, pedal));
        brakeIn_ = std::max(VirtualInput::button(brakeButton) ? 1.0f : 0.0f, std::max(0.0f, -pedal));
    }
    const btTransform& pose = native_->chassis->getCenterOfMassTransform();
    float v = float(native_->chassis->getLinearVelocity().dot(pose.getBasis().getColumn(2)));

    // Steering: toward the asked angle at the wheels' own rate, never past
    // what the speed allows.
    float limit = steerLimit(v);
    float want = steerIn_ * limit;
    float stepDeg = steerRate * dt;
    steerDeg_ += clamp(want - steerDeg_, -stepDeg, stepDeg);
    steerDeg_ = clamp(steerDeg_, -limit, limit);

    // Pedals: the brake brakes while rolling forward and reverses from a
    // standstill; the accelerator brakes a car that is backing up.
    float engine = 0, brake = 0;
    bool holding = false;
    if (brakeIn_ > 0.01f) {
        if (v > 0.5f) {
            brake = brakeIn_ * brakeForce;
            reversing_ = false;
            stoppedFor_ = 0;
        } else {
            if (!reversing_) {
                brake = brakeIn_ * brakeForce;
                stoppedFor_ += dt;
                reversing_ = stoppedFor_ >= reverseDelay;
            }
            if (reversing_) {
                brake = 0;
                engine = v > -maxReverseSpeed ? -brakeIn_ * reverseForce : 0.0f;
            }
        }
    } else if (throttleIn_ > 0.01f) {
        reversing_ = false;
        stoppedFor_ = 0;
        if (v < -0.5f) brake = throttleIn_ * brakeForce;
        else engine = throttleIn_ * engineForce * clamp01((maxSpeed - v) / std::max(0.1f, 0.15f * maxSpeed));
    } else {
        reversing_ = false;
        stoppedFor_ = 0;
        holding = std::fabs(v) < holdSpeed;
        brake = holding ? brakeForce : rollingResistance;
    }

    const int count = car.getNumWheels();
    int driven = 0;
    for (int i = 0; i < count; ++i) driven += (i < steeredWheels ? frontDrive : rearDrive) ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        bool front = i < steeredWheels;
        bool drives = front ? frontDrive : rearDrive;
        car.applyEngineForce(drives && driven > 0 ? engine / float(driven) : 0.0f, i);
        // Bullet takes a wheel's brake as the largest impulse it may take in one step.
        car.setBrake(count > 0 ? brake / float(count) * dt : 0.0f, i);
        car.setSteeringValue(front ? steerDeg_ * kDegToRad : 0.0f, i);
    }
    car.updateVehicle(dt);

    onGround_ = 0;
    btVector3 normal(0, 0, 0);
    for (int i = 0; i < count; ++i) {
        const btWheelInfo::RaycastInfo& r = car.getWheelInfo(i).m_raycastInfo;
        if (!r.m_isInContact) continue;
        ++onGround_;
        normal += r.m_contactNormalWS;
    }
    // A car holding itself still on a slope: the tyres can only take away
    // the speed the slope gave in a step after the body has moved with it,
    // so it would creep down a little every step. Taking the slope's pull
    // away in advance keeps it where it stands.
    if (holding && onGround_ >= count - 1 && normal.length2() > 0) {
        normal.normalize();
        btVector3 g = native_->chassis->getGravity();
        btVector3 along = g - normal * g.dot(normal);
        native_->chassis->setLinearVelocity(native_->chassis->getLinearVelocity() - along * dt);
    }
}

void CarController::lateUpdate() { placeWheels(); }

void CarController::placeWheels() {
    if (!native_ || !native_->vehicle) return;
    btRaycastVehicle& car = *native_->vehicle;
    const int count = std::min<int>(car.getNumWheels(), int(wheels.size()));
    for (int i = 0; i < count; ++i) {
        Transform* w = wheels[size_t(i)].get();
        if (!w) continue;
        car.updateWheelTransform(i, true);
        const btTransform& t = car.getWheelInfo(i).m_worldTransform;
        w->setPositionAndRotation(vt(t.getOrigin()), vt(t.getRotation()) * restTurns_[size_t(i)]);
    }
}

}  // namespace engine
