// The traffic spawner: its object's position is the parking position for
// idle vehicles. A vehicle parked there (taken away as a wreck, stuck in a
// jam out of sight, or simply moved there by the game) waits at least
// `returnDelay` seconds and is then brought back into traffic at a free place
// on a lane out of the player's sight. find() gives the scene's spawner.
#pragma once

#include <vector>

#include "platform/Engine.h"

namespace engine {

class TrafficVehicle;
class TrafficSystem;

class TrafficSpawner : public Behaviour {
    VT_COMPONENT(TrafficSpawner)
public:
    float parkingRadius = 6.0f;  // a vehicle moved within this distance of the parking position is parked
    float returnDelay = 3.0f;    // seconds parked before it may come back
    float interval = 0.5f;       // seconds between two looks for a place to bring a vehicle back

    // The live spawner of the running scene, or nullptr.
    static TrafficSpawner* find();

    Vec3 parkingPosition() const { return transform().position(); }
    bool atParking(const Vec3& p) const;
    // Parks `v` at the parking position; it comes back by itself later.
    void park(TrafficVehicle& v);
    // Vehicles parked now.
    std::vector<TrafficVehicle*> parked() const;

    void onEnable() override;
    void onDisable() override;

    // Kit side: called every physics step by the TrafficSystem.
    void step(TrafficSystem& sys, double dt);

private:
    double since_ = 0;
};

}  // namespace engine
