// The vehicle kit on its own: a car of four wheels on flat ground and on a
// slope, driven from code or through the virtual-input layer, and the chase
// camera behind it.
#include <cmath>

#include "TestSupport.h"
#include "platform/input/VirtualInput.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/vehicles/CarController.h"
#include "platform/vehicles/ChaseCamera.h"

using namespace engine;
using nlohmann::json;

namespace {

constexpr float kWheelbase = 2.7f;

class Car : public testing_support::EngineTest {
protected:
    void SetUp() override {
        startEngine();
        GameObject* g = eng().createObject("Ground");
        g->transform().setPosition({0, -0.5f, 0});
        auto* b = g->addComponent<BoxCollider>();
        b->size = {600, 1, 600};
        b->refresh();
    }

    // A 1 t car facing +z with its axles at `at`, settled on its springs.
    CarController* makeCar(Vec3 at = {0, 0.75f, 0}, Vec3 euler = {}, bool settle = true) {
        const float x = 0.85f, z = kWheelbase / 2;
        auto wheel = [](const char* n, float wx, float wz) {
            return json{{"name", n}, {"position", {wx, 0, wz}}};
        };
        json car = {
            {"name", "Car"},
            {"position", {at.x, at.y, at.z}},
            {"rotation", {euler.x, euler.y, euler.z}},
            {"components",
             {{{"type", "Rigidbody"}, {"fields", {{"mass", 1000}}}},
              {{"type", "BoxCollider"}, {"fields", {{"size", {1.9, 0.7, 4.2}}, {"center", {0, 0.55, 0}}}}},
              {{"type", "CarController"},
               {"fields", {{"wheels", {"./FL", "./FR", "./RL", "./RR"}}, {"readInput", false}}}}}},
            {"children", {wheel("FL", -x, z), wheel("FR", x, z), wheel("RL", -x, -z), wheel("RR", x, -z)}}};
        auto roots = eng().scenes().spawnData(json::array({car}), "car fixture");
        EXPECT_EQ(roots.size(), 1u);
        CarController* c = roots.empty() ? nullptr : roots[0]->getComponent<CarController>();
        if (c && settle) seconds(1.5);
        return c;
    }
    static Vec3 pos(CarController* c) { return c->transform().position(); }
    static float speed(CarController* c) { return c->forwardSpeed(); }
    // Holds the forward speed near `target` with the accelerator and brake, steering `steer`.
    void cruise(CarController* c, float target, float steer, double secs) {
        for (int i = 0; i < int(secs * 60); ++i) {
            float err = target - speed(c);
            c->setInput(steer, clamp01(err * 0.5f), clamp01(-err * 0.5f));
            frames(1);
        }
    }
};

TEST_F(Car, StandsOnItsWheelsAtRest) {
    CarController* car = makeCar();
    EXPECT_EQ(car->wheelsOnGround(), 4);
    EXPECT_NEAR(speed(car), 0, 0.05f);
    EXPECT_GT(car->transform().up().y, 0.999f);
    // Axles above the ground by about a wheel's radius; the springs carry the car.
    EXPECT_NEAR(pos(car).y, car->wheelRadius, 0.2f);
    // The visible wheels stand where the Bullet wheels are: on the ground.
    for (auto& w : car->wheels) EXPECT_NEAR(w->position().y, car->wheelRadius, 0.05f) << w->gameObject().name();
}

TEST_F(Car, AcceleratesStraightAheadUpToItsTopSpeed) {
    CarController* car = makeCar();
    Vec3 start = pos(car);
    car->setInput(0, 1, 0);
    seconds(2);
    const float after2 = speed(car);
    EXPECT_GT(after2, 8);
    seconds(8);
    EXPECT_NEAR(speed(car), car->maxSpeed, 1.5f);
    Vec3 d = pos(car) - start;
    EXPECT_GT(d.z, 100);
    EXPECT_LT(std::fabs(d.x), 0.5f);  // no pull to a side
    EXPECT_GT(car->transform().forward().z, 0.999f);
    // The wheels roll: the visible front-left wheel has turned about its axle.
    Vec3 up = car->wheels[0]->rotation() * Vec3::up();
    EXPECT_LT(up.y, 0.999f);
}

TEST_F(Car, BrakesToAStopAndThenHoldsStill) {
    CarController* car = makeCar();
    car->setInput(0, 1, 0);
    while (speed(car) < 15) frames(1);
    Vec3 from = pos(car);
    car->setInput(0, 0, 1);
    double t = 0;
    while (speed(car) > 0.1f && t < 5) {
        frames(1);
        t += 1.0 / 60;
    }
    EXPECT_LT(t, 3.0);                           // 15 m/s at about 9 m/s^2
    EXPECT_LT((pos(car) - from).length(), 25.0f);
    EXPECT_FALSE(car->reversing());
    car->setInput(0, 0, 0);
    Vec3 stopped = pos(car);
    seconds(2);
    EXPECT_LT((pos(car) - stopped).length(), 0.2f);
    EXPECT_NEAR(speed(car), 0, 0.05f);
}

TEST_F(Car, TheBrakeHeldAtAStandstillReverses) {
    CarController* car = makeCar();
    car->setInput(0, 0, 1);
    seconds(0.2);
    EXPECT_FALSE(car->reversing());  // a moment of braking first
    seconds(3);
    EXPECT_TRUE(car->reversing());
    EXPECT_LT(speed(car), -3);
    EXPECT_GE(speed(car), -car->maxReverseSpeed - 0.5f);
    // The accelerator now brakes the backing car before it drives forward.
    car->setInput(0, 1, 0);
    frames(2);
    EXPECT_FALSE(car->reversing());
    EXPECT_LT(speed(car), 0);
    seconds(3);
    EXPECT_GT(speed(car), 2);
}

TEST_F(Car, FullLockAtWalkingPaceTurnsInTheCircleOfItsSteeringAngle) {
    struct Case {
        const char* name;
        float steer;
        float turnsToward;  // sign of the car's forward x after a quarter of a turn
    } cases[] = {{"right", 1, 1}, {"left", -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarController* car = makeCar({c.steer * 100, 0.75f, 0});
        cruise(car, 4, c.steer, 4);
        float v = speed(car);
        float yawRate = std::fabs(car->getComponent<Rigidbody>()->angularVelocity().y);
        ASSERT_GT(yawRate, 0.1f);
        float radius = v / yawRate;
        // The body's origin sits half way between the axles: its circle has the
        // rear axle's radius L / tan(angle) and half the wheelbase as its sides.
        float angle = std::fabs(car->steerAngle()) * 0.0174533f;
        EXPECT_NEAR(std::fabs(car->steerAngle()), car->steerLimit(v), 0.5f);
        float rear = kWheelbase / std::tan(angle);
        float expected = std::sqrt(rear * rear + kWheelbase * kWheelbase / 4);
        EXPECT_NEAR(radius, expected, expected * 0.15f) << "speed " << v << " angle " << car->steerAngle();
        EXPECT_GT(car->wheelsOnGround(), 3);
        eng().destroyImmediate(&car->gameObject());
        // Which way: a fresh car turns its nose toward the side steered.
        car = makeCar({c.steer * 100, 0.75f, 50});
        cruise(car, 4, c.steer, 1);
        EXPECT_GT(car->transform().forward().x * c.turnsToward, 0.2f);
        eng().destroyImmediate(&car->gameObject());
    }
}

TEST_F(Car, FullLockAtTopSpeedTurnsWithoutRollingOver) {
    CarController* car = makeCar();
    car->setInput(0, 1, 0);
    while (speed(car) < car->maxSpeed - 1) frames(1);
    // The steering limit at speed is what keeps the tyres from tipping it.
    EXPECT_NEAR(car->steerLimit(speed(car)), car->steerAngleAtSpeed, 0.5f);
    car->setInput(1, 1, 0);
    float leastUp = 1;
    int leastOnGround = 4;
    for (int i = 0; i < 5 * 60; ++i) {
        frames(1);
        leastUp = std::min(leastUp, car->transform().up().y);
        leastOnGround = std::min(leastOnGround, car->wheelsOnGround());
    }
    EXPECT_GT(leastUp, 0.9f);  // it leans less than about 25 degrees
    EXPECT_GE(leastOnGround, 2);
    EXPECT_GT(speed(car), 10);  // still driving round, not sliding to a halt
    // The same from a sudden swerve the other way.
    car->setInput(-1, 1, 0);
    for (int i = 0; i < 2 * 60; ++i) {
        frames(1);
        leastUp = std::min(leastUp, car->transform().up().y);
    }
    EXPECT_GT(leastUp, 0.85f);
}

TEST_F(Car, RestsOnASlopeWithTheBrake) {
    // A 15 degree ramp rising toward +z, the car on it facing down the slope.
    GameObject* ramp = eng().createObject("Ramp");
    ramp->transform().setPosition({0, 5, 0});
    ramp->transform().setEulerAngles({-15, 0, 0});
    auto* b = ramp->addComponent<BoxCollider>();
    b->size = {20, 1, 60};
    b->refresh();
    Vec3 up = ramp->transform().up();
    Vec3 onTop = ramp->transform().position() + up * (0.5f + 0.75f);
    CarController* car = makeCar(onTop, {-15, 180, 0}, false);
    // Rolling down with the brake held: it stops and stays.
    car->setInput(0, 0, 0);
    const float hold = car->holdSpeed;
    car->holdSpeed = 0;
    car->rollingResistance = 0;
    seconds(2);
    ASSERT_GT(speed(car), 1.5f);
    car->setInput(0, 0, 1);
    double t = 0;
    while (speed(car) > 0.05f && t < 4) {
        frames(1);
        t += 1.0 / 60;
    }
    EXPECT_LT(t, 2.0);
    car->holdSpeed = hold;
    car->setInput(0, 0, 0);  // foot off the pedal: the car holds itself
    seconds(0.5);
    Vec3 rest = pos(car);
    seconds(3);
    EXPECT_LT((pos(car) - rest).length(), 0.05f);
    EXPECT_EQ(car->wheelsOnGround(), 4);
}

TEST_F(Car, DrivesFromTheVirtualInputLayer) {
    struct Case {
        const char* name;
        std::function<void()> press, release;
        bool forward;
    } cases[] = {
        {"accelerator button", [] { VirtualInput::pressButton("Accelerate"); },
         [] { VirtualInput::releaseButton("Accelerate"); }, true},
        {"pedal axis up", [] { VirtualInput::setAxis("Pedal", 1); }, [] { VirtualInput::setAxis("Pedal", 0); }, true},
        {"brake button", [] { VirtualInput::pressButton("Brake"); }, [] { VirtualInput::releaseButton("Brake"); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CarController* car = makeCar();
        car->readInput = true;
        c.press();
        seconds(2);
        if (c.forward) EXPECT_GT(speed(car), 4);
        else EXPECT_LT(speed(car), -1);
        c.release();
        frames(2);
        float before = std::fabs(speed(car));
        seconds(1);  // foot off: it slows down
        EXPECT_LT(std::fabs(speed(car)), before - 0.5f);
        eng().destroyImmediate(&car->gameObject());
    }
    CarController* car = makeCar();
    car->readInput = true;
    VirtualInput::setAxis("Steering", 0.5f);
    frames(30);
    EXPECT_NEAR(car->steerAngle(), 0.5f * car->maxSteerAngle, 0.5f);
    VirtualInput::setAxis("Steering", 0);
}

TEST_F(Car, SwitchedOffAndOnAgainDrivesOn) {
    CarController* car = makeCar();
    car->gameObject().setActive(false);
    frames(3);
    car->gameObject().setActive(true);
    car->setInput(0, 1, 0);
    seconds(2);
    EXPECT_GT(speed(car), 8);
    EXPECT_EQ(car->wheelsOnGround(), 4);
}

// ---------------------------------------------------------------------------
// The chase camera.

class Chase : public Car {
protected:
    ChaseCamera* camera(CarController* car) {
        GameObject* go = eng().createObject("DriveCamera");
        go->setActive(false);
        auto* cam = go->addComponent<ChaseCamera>();
        cam->target = &car->transform();
        return cam;
    }
    // The camera's place seen from the car: metres behind it (along its back) and above.
    static float behind(ChaseCamera* cam, CarController* car) {
        return Vec3::dot(cam->transform().position() - car->transform().position(), -car->transform().forward());
    }
};

TEST_F(Chase, SwitchedOnItStandsBehindAndAboveTheCarLookingAtIt) {
    CarController* car = makeCar({10, 0.75f, 5}, {0, 90, 0});
    ChaseCamera* cam = camera(car);
    cam->gameObject().setActive(true);
    frames(1);
    EXPECT_NEAR(behind(cam, car), cam->distance, 0.1f);
    EXPECT_NEAR(cam->transform().position().y - car->transform().position().y, cam->height, 0.1f);
    Vec3 look = (car->transform().position() - cam->transform().position()).normalized();
    EXPECT_GT(Vec3::dot(cam->transform().forward(), look), 0.98f);
}

TEST_F(Chase, SwingsRoundAfterATurnSmoothlyAndDrawsBackWithSpeed) {
    CarController* car = makeCar();
    ChaseCamera* cam = camera(car);
    cam->gameObject().setActive(true);
    frames(1);
    const float still = cam->currentDistance();
    car->setInput(0, 1, 0);
    seconds(6);
    EXPECT_GT(cam->currentDistance(), still + 1.5f);
    EXPECT_LE(cam->currentDistance(), cam->distance + cam->maxPullback + 0.01f);
    // A sharp turn: the view lags behind the heading, then catches up.
    car->setInput(1, 0.3f, 0);
    float worstLag = 0;
    for (int i = 0; i < 120; ++i) {
        frames(1);
        Vec3 f = car->transform().forward();
        float heading = std::atan2(f.x, f.z) * 57.2958f;
        float lag = std::fabs(std::remainder(heading - cam->currentYaw(), 360.0f));
        worstLag = std::max(worstLag, lag);
    }
    EXPECT_GT(worstLag, 3);  // not glued to the car
    car->setInput(0, 0, 1);
    while (speed(car) > 0.2f) frames(1);
    car->setInput(0, 0, 0);
    seconds(4);
    Vec3 f = car->transform().forward();
    float heading = std::atan2(f.x, f.z) * 57.2958f;
    EXPECT_LT(std::fabs(std::remainder(heading - cam->currentYaw(), 360.0f)), 2);
    EXPECT_NEAR(cam->currentDistance(), cam->distance, 0.3f);  // stopped: back in close
}

}  // namespace
