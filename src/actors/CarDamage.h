// A traffic car that missiles and crush volumes can wreck. It sits on the
// car's body (tagged "Car"); `car` is the car's root. At 0 health it stops,
// credits its points, shows a blast and the damaged look for 3 s, then goes
// back to the traffic spawner's parking position whole (health 40), where
// the traffic kit takes it back into traffic.
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Material.h"
#include "platform/traffic/TrafficSpawner.h"

class CarDamage : public engine::Behaviour {
    VT_COMPONENT(CarDamage)
public:
    float health = 40;
    engine::Ref<engine::GameObject> blast;      // template, shown for 2 s at the wreck
    std::vector<engine::Material> damageMat;    // its first entry is the damaged look
    std::vector<engine::Material> carMaterials; // the body's materials with slots 0..2 damaged
    std::vector<engine::Material> tempMaterial; // the body's own materials
    int destroyPoints = 0;
    engine::Ref<engine::TrafficSpawner> g;
    engine::Ref<engine::GameObject> car;

    static constexpr float kFullHealth = 40;

    void awake() override;
    void start() override;
    void ReduceEnemyHealth(float damage);
    void SetTrigger();
    void ChangePosition();

    bool isDead() const { return dead; }
    // The box added when the car is created (a trigger from 2 s on).
    engine::BoxCollider* addedBox() const { return box_.get(); }

private:
    bool dead = false;
    engine::Ref<engine::BoxCollider> box_;
};
