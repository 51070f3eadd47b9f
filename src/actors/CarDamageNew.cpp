/*
 * Takes a car out of traffic on its last hit and returns it whole without a repair delay, leaving
 * a separate wreck object behind. start() sets two timers: one turns the added box into a trigger,
 * the other finds and shifts the sensor. ReduceEnemyHealth() hands over to ChangePosition()
 * through invoke().
 */
#include "actors/CarDamageNew.h"

#include "core/GameManager.h"
#include "platform/traffic/TrafficVehicle.h"
#include "ui/UIManager.h"

using namespace engine;

VT_REGISTER(CarDamageNew, 0) {
    c.field("destroyedCar", &CarDamageNew::destroyedCar);
    c.field("rgb", &CarDamageNew::rgb);
    c.field("mini_Map", &CarDamageNew::mini_Map);
    c.field("health", &CarDamageNew::health);
    c.field("destroyPoints", &CarDamageNew::destroyPoints);
    c.field("g", &CarDamageNew::g);
    c.method("ReduceEnemyHealth", &CarDamageNew::ReduceEnemyHealth);
    c.method("SetTrigger", &CarDamageNew::SetTrigger);
    c.method("PlayerSensor", &CarDamageNew::PlayerSensor);
    c.method("ChangePosition", &CarDamageNew::ChangePosition);
}

void CarDamageNew::start() {
    box_ = gameObject().addComponent<BoxCollider>();
    g = GameManager::instance ? GameManager::instance->g.get() : nullptr;
    invoke("SetTrigger", 2.0f);
    invokeRepeating("PlayerSensor", 0.5f, 1.5f);
}

void CarDamageNew::SetTrigger() {
    if (BoxCollider* b = box_.get()) b->setTrigger(true);
}

// Runs at 0.5 s and every 1.5 s after. The call that finds the child only stores it and the next
// one moves it: found at 0.5 s, shifted at 2 s. A missing child is looked for again each time.
void CarDamageNew::PlayerSensor() {
    Transform* sensor = playerSensor_.get();
    if (!sensor) {
        playerSensor_ = transform().find("Player Sensor");
        return;
    }
    sensor->setLocalPosition(sensor->localPosition() + Vec3{0, 0, kSensorShift});
    // Ends the repeat, or the sensor would go another 4.5 forward every 1.5 s.
    cancelInvoke();
}

void CarDamageNew::ReduceEnemyHealth(float damage) {
    health -= damage;
    if (health > 0 || dead) return;
    if (Rigidbody* body = rgb.get()) body->isKinematic = true;
    // The traffic kit stops driving it until it is parked.
    if (TrafficVehicle* v = getComponent<TrafficVehicle>()) v->halt();
    g = TrafficSpawner::find();
    if (UIManager::instance) UIManager::instance->AddToReward(destroyPoints);
    dead = true;
    if (MinimapItem* icon = mini_Map.get()) icon->HideItem();
    // The wreck below takes its pose from this transform, so the car must not have moved yet; a
    // direct call here would put the wreck at the parking position.
    invoke("ChangePosition", 0.0f);
    if (GameObject* wreck = destroyedCar.get()) instantiate(*wreck, transform().position(), transform().rotation());
}

void CarDamageNew::ChangePosition() {
    if (Rigidbody* body = rgb.get()) body->isKinematic = false;
    if (TrafficSpawner* spawner = g.get()) transform().setPosition(spawner->parkingPosition());
    else if (GameManager::instance) transform().setPosition(GameManager::instance->unusedCar);
    health = kFullHealth;
    dead = false;
}
