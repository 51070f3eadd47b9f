/*
 * Wrecks a car once its health is spent and brings it back three seconds later. start() prepares a
 * plain and a damaged material list; ReduceEnemyHealth() puts on the damaged one and schedules
 * ChangePosition(), which undoes the wreck. The `dead` flag spans the time between the two, so
 * further hits then credit nothing.
 */
#include "actors/CarDamage.h"

#include "core/GameManager.h"
#include "platform/Log.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/MeshRenderer.h"
#include "platform/traffic/TrafficVehicle.h"
#include "ui/UIManager.h"

using namespace engine;

VT_REGISTER(CarDamage, 0) {
    c.field("health", &CarDamage::health);
    c.field("blast", &CarDamage::blast);
    c.field("damageMat", &CarDamage::damageMat);
    c.field("destroyPoints", &CarDamage::destroyPoints);
    c.field("g", &CarDamage::g);
    c.field("car", &CarDamage::car);
    c.method("ReduceEnemyHealth", &CarDamage::ReduceEnemyHealth);
    c.method("SetTrigger", &CarDamage::SetTrigger);
    c.method("ChangePosition", &CarDamage::ChangePosition);
}

void CarDamage::awake() {
    // The added box takes the body's shape, as a box fitted to its mesh.
    BoxCollider* box = gameObject().addComponent<BoxCollider>();
    if (MeshFilter* mf = getComponent<MeshFilter>()) box->setSize(mf->size);
    box_ = box;
}

void CarDamage::start() {
    invoke("SetTrigger", 2.0f);
    if (MeshRenderer* r = getComponent<MeshRenderer>()) {
        // Two separate copies: the damaged slots go into the second, so the first can restore the
        // body later. A body with five materials keeps slots 3 and 4. With damageMat empty both
        // lists are equal and the wreck looks unchanged.
        tempMaterial = r->sharedMaterials();
        carMaterials = r->sharedMaterials();
        if (!damageMat.empty())
            for (size_t i = 0; i < 3 && i < carMaterials.size(); ++i) carMaterials[i] = damageMat[0];
    }
}

void CarDamage::SetTrigger() {
    if (BoxCollider* b = box_.get()) b->setTrigger(true);
}

void CarDamage::ReduceEnemyHealth(float damage) {
    Log::debug("Reduce Health Car");
    health -= damage;
    // From 40, two hits of 25 leave 15 and then -10, which wrecks the car. Hits on the wreck still
    // lower health, but ChangePosition() overwrites it.
    if (health > 0 || dead) return;
    if (Rigidbody* body = gameObject().getComponentInParent<Rigidbody>()) body->isKinematic = true;
    // The traffic kit stops driving it while it lies wrecked.
    if (TrafficVehicle* v = gameObject().getComponentInParent<TrafficVehicle>()) v->halt();
    g = TrafficSpawner::find();
    if (UIManager::instance) UIManager::instance->AddToReward(destroyPoints);
    dead = true;
    if (GameObject* b = blast.get()) engine::destroy(instantiate(*b, transform().position(), transform().rotation()), 2.0f);
    if (MeshRenderer* r = getComponent<MeshRenderer>()) r->setMaterials(carMaterials);
    invoke("ChangePosition", 3.0f);
}

void CarDamage::ChangePosition() {
    if (MeshRenderer* r = getComponent<MeshRenderer>()) r->setMaterials(tempMaterial);
    if (Rigidbody* body = gameObject().getComponentInParent<Rigidbody>()) body->isKinematic = false;
    if (GameObject* root = car.get()) {
        // With neither a spawner nor a game manager the car recovers where it stands.
        if (TrafficSpawner* spawner = g.get()) root->transform().setPosition(spawner->parkingPosition());
        else if (GameManager::instance) root->transform().setPosition(GameManager::instance->unusedCar);
    }
    // Health must be refilled along with clearing `dead`, or the next hit would wreck the car
    // again.
    health = kFullHealth;
    dead = false;
}
