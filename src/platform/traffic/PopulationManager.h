// Keeps the scene's population at its target counts: traffic vehicles,
// chase vehicles and pedestrians. The live counts are those of the
// TrafficSystem (objects of the population join when they come into the
// scene and leave when they are destroyed); whenever one is short, a copy
// of one of its templates is brought in where the player cannot see it:
// vehicles on a free place of a lane, pedestrians at a pedestrian path point,
// walking that point's route from there (the template's RouteFollower is
// told which). One object comes in per look, one look every `interval`.
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/traffic/TrafficSystem.h"

namespace engine {

class PopulationManager : public Behaviour {
    VT_COMPONENT(PopulationManager)
public:
    int vehicles = 0;        // target counts
    int chaseVehicles = 0;
    int pedestrians = 0;
    std::vector<Ref<GameObject>> vehicleTemplates;
    std::vector<Ref<GameObject>> chaseTemplates;
    std::vector<Ref<GameObject>> pedestrianTemplates;
    Ref<Transform> chaseTarget;    // what chase vehicles head for
    float sightDistance = 70.0f;   // beyond this from the camera nothing is seen
    float nearDistance = 25.0f;    // within this of the camera everything counts as seen
    float interval = 1.0f;

    int live(PopulationKind k) const;
    int target(PopulationKind k) const;
    // Brings in one object of kind k now if it is short and a place is
    // found; returns the new object or nullptr.
    GameObject* topUp(PopulationKind k);

    void onEnable() override;
    void onDisable() override;

    // Kit side: called every physics step by the TrafficSystem.
    void step(TrafficSystem& sys, double dt);

private:
    GameObject* spawnVehicle(const std::vector<Ref<GameObject>>& templates, bool chaser);
    GameObject* spawnPedestrian();
    double since_ = 0;
    int pick_[3] = {0, 0, 0};
    bool refused_[3] = {false, false, false};
};

}  // namespace engine
