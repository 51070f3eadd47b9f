/*
 * Balances the traffic system's counts over an object's life: each flag set adds to its own count
 * in awake() and is taken off again in onDestroy().
 */
#include "combat/DestroySceneObject.h"

#include "platform/traffic/TrafficSystem.h"

using namespace engine;

VT_REGISTER(DestroySceneObject, 0) {
    c.field("human", &DestroySceneObject::human);
    c.field("vehicle", &DestroySceneObject::vehicle);
    c.field("PoliceChase", &DestroySceneObject::PoliceChase);
    c.field("mapIcon", &DestroySceneObject::mapIcon);
}

void DestroySceneObject::awake() {
    TrafficSystem* s = TrafficSystem::get();
    if (!s) return;
    if (human) s->joined(PopulationKind::Pedestrian);
    if (vehicle) s->joined(PopulationKind::Vehicle);
    if (PoliceChase) s->joined(PopulationKind::Chase);
    // Without this mark, an object that woke with no traffic system would later leave counts it
    // had not joined. The flags must not change in between, as both ends read them.
    counted_ = true;
}

void DestroySceneObject::onDestroy() {
    if (TrafficSystem* s = TrafficSystem::get(); s && counted_) {
        if (human) s->departed(PopulationKind::Pedestrian);
        if (vehicle) s->departed(PopulationKind::Vehicle);
        if (PoliceChase) s->departed(PopulationKind::Chase);
    }
    counted_ = false;
    if (MinimapItem* icon = mapIcon.get()) icon->HideItem();
}
