// A traffic car that melee blows can wreck, through its child "Player
// Sensor" (its hit box, moved 4.5 m forward once, 2 s after the car is
// made). It sits on the car's root. At 0 health it stops, credits its points,
// hides its minimap icon, leaves a wreck where it stood and goes at once to
// the traffic spawner's parking position whole (health 40), or to the
// gameplay manager's `unusedCar` when the scene has no spawner.
#pragma once

#include "actors/MinimapItem.h"
#include "platform/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/traffic/TrafficSpawner.h"

class CarDamageNew : public engine::Behaviour {
    VT_COMPONENT(CarDamageNew)
public:
    engine::Ref<engine::GameObject> destroyedCar;  // template: the wreck left in place
    engine::Ref<engine::Rigidbody> rgb;
    engine::Ref<MinimapItem> mini_Map;
    float health = 40;
    int destroyPoints = 0;
    engine::Ref<engine::TrafficSpawner> g;

    static constexpr float kFullHealth = 40;
    static constexpr float kSensorShift = 4.5f;

    void start() override;
    void ReduceEnemyHealth(float damage);
    void SetTrigger();
    void PlayerSensor();
    void ChangePosition();

    bool isDead() const { return dead; }
    engine::Transform* playerSensor() const { return playerSensor_.get(); }
    engine::BoxCollider* addedBox() const { return box_.get(); }

private:
    bool dead = false;
    engine::Ref<engine::Transform> playerSensor_;
    engine::Ref<engine::BoxCollider> box_;
};
