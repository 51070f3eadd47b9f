/*
 * Holds idle vehicles at its own position and puts them back on a lane after a delay. park()
 * repairs and parks a vehicle; step() picks the one parked longest, asks findLaneSpot() for a
 * place and puts it there at half its cruising speed. Being parked is a state of the vehicle
 * itself, so parked() and step() search the system's vehicle list.
 */
#include "platform/traffic/TrafficSpawner.h"

#include <algorithm>

#include "platform/Time.h"
#include "platform/traffic/TrafficSystem.h"
#include "platform/traffic/TrafficVehicle.h"

namespace engine {

VT_REGISTER(TrafficSpawner, 0) {
    c.field("parkingRadius", &TrafficSpawner::parkingRadius);
    c.field("returnDelay", &TrafficSpawner::returnDelay);
    c.field("interval", &TrafficSpawner::interval);
}

TrafficSpawner* TrafficSpawner::find() {
    TrafficSystem* s = TrafficSystem::get();
    return s ? s->spawner() : nullptr;
}

void TrafficSpawner::onEnable() {
    if (auto* s = TrafficSystem::get()) s->add(this);
}
void TrafficSpawner::onDisable() {
    if (auto* s = TrafficSystem::get()) s->remove(this);
}

bool TrafficSpawner::atParking(const Vec3& p) const { return (p - parkingPosition()).length() <= parkingRadius; }

void TrafficSpawner::park(TrafficVehicle& v) {
    v.repair();
    v.park(parkingPosition());
}

std::vector<TrafficVehicle*> TrafficSpawner::parked() const {
    std::vector<TrafficVehicle*> out;
    if (TrafficSystem* s = TrafficSystem::get())
        for (TrafficVehicle* v : s->vehicles())
            if (v->state() == TrafficVehicle::State::Parked) out.push_back(v);
    return out;
}

void TrafficSpawner::step(TrafficSystem& sys, double dt) {
    since_ += dt;
    if (since_ < interval) return;
    since_ = 0;
    // The one that has waited longest comes back first, one per look.
    TrafficVehicle* next = nullptr;
    for (TrafficVehicle* v : sys.vehicles())
        if (v->state() == TrafficVehicle::State::Parked && v->isActiveAndEnabled() &&
            Time::time() - v->stateSince_ >= returnDelay && (!next || v->stateSince_ < next->stateSince_))
            next = v;
    if (!next) return;
    int lane = -1;
    float s = 0;
    // The free space grows with the vehicle: a length of 4 keeps the minimum of 12, a length of 10
    // asks for 25. If no place is found, the vehicle stays parked with its old start time and so
    // keeps its turn.
    if (!sys.findLaneSpot(std::max(12.0f, 2.5f * next->length), lane, s)) return;
    next->repair();
    next->placeOnLane(lane, s, 0.5f * next->cruiseSpeed);
}

}  // namespace engine
