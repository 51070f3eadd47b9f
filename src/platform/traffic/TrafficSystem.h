// The traffic kit's engine part: it knows the scene's road network, traffic
// vehicles, spawner, population manager, pedestrian path points and wrecks,
// and drives every vehicle once per physics step, just before the physics
// world steps (kinematic vehicles then push what they meet). It also keeps
// the population counts and answers whether a place is out of the player's
// sight, for the spawner and the population manager to bring things in and
// take them away unseen.
#pragma once

#include <array>
#include <vector>

#include "platform/Engine.h"
#include "platform/Random.h"

namespace engine {

class TrafficVehicle;
class RoadNetwork;
class TrafficSpawner;
class PopulationManager;
class PathPoint;
class TrafficWreck;

enum class PopulationKind { Pedestrian = 0, Vehicle = 1, Chase = 2 };

class TrafficSystem : public System {
public:
    // The running engine's traffic system, or nullptr.
    static TrafficSystem* get();

    void onFixedStep(double dt) override;
    void onSceneStaged(const std::vector<GameObject*>& roots, const nlohmann::json& settings) override;

    // ---- what the scene holds (components register themselves while live) ----
    RoadNetwork* network() const;
    TrafficSpawner* spawner() const;
    PopulationManager* population() const;
    const std::vector<TrafficVehicle*>& vehicles() const { return vehicles_; }
    const std::vector<PathPoint*>& pathPoints() const { return pathPoints_; }

    // ---- population counts ----
    // An object of the population came into the scene / left it.
    void joined(PopulationKind k);
    void departed(PopulationKind k);
    int live(PopulationKind k) const { return live_[static_cast<int>(k)]; }

    // Whether the player cannot see `p`: farther than the sight distance
    // from the camera that draws the scene, or outside its view and not
    // right beside it. Everything is out of sight without a camera.
    bool outOfSight(const Vec3& p) const;

    // A place on a lane (not in a junction) out of sight with no vehicle
    // within `clearance` metres of it, facing along the lane; false when
    // none was found in a few tries.
    bool findLaneSpot(float clearance, int& lane, float& s);

    // ---- junctions (vehicle side) ----
    // Whether `v` may drive into junction `j` from node `entry`; `roomBeyond`
    // says whether the lane it leaves by has room for it. Queues the request.
    bool requestJunction(TrafficVehicle& v, int j, int entry, bool roomBeyond);
    // Lets `v` into `j` at once (it is already over the stop line).
    void enterJunction(TrafficVehicle& v, int j, int entry);
    void leaveJunction(TrafficVehicle& v);
    int junctionHolders(int j) const;

    // ---- registration ----
    void add(TrafficVehicle* v);
    void remove(TrafficVehicle* v);
    void add(RoadNetwork* n);
    void remove(RoadNetwork* n);
    void add(TrafficSpawner* s);
    void remove(TrafficSpawner* s);
    void add(PopulationManager* p);
    void remove(PopulationManager* p);
    void add(PathPoint* p);
    void remove(PathPoint* p);
    void add(TrafficWreck* w);
    void remove(TrafficWreck* w);

    // The kit's own draws (turns, places to bring things in): the traffic
    // leaves the rest of the program's random draws as they would be without it.
    Random::Stream& random() { return random_; }

    // Physics steps driven so far (each vehicle's forward probe runs every third step).
    uint64_t steps() const { return steps_; }

private:
    Random::Stream random_{0x7a4ff1c};
    struct Request {
        Ref<TrafficVehicle> vehicle;
        int entry = -1;
        double since = 0;
        bool ready = false;
        uint64_t seen = 0;  // last step the vehicle asked
    };
    struct Junction {
        std::vector<Ref<TrafficVehicle>> holders;
        int entry = -1;
        std::vector<Request> queue;
    };
    Junction& junctionState(int j);
    void grant();
    void clearWrecks();

    std::vector<TrafficVehicle*> vehicles_;
    std::vector<RoadNetwork*> networks_;
    std::vector<TrafficSpawner*> spawners_;
    std::vector<PopulationManager*> populations_;
    std::vector<PathPoint*> pathPoints_;
    std::vector<TrafficWreck*> wrecks_;
    std::array<int, 3> live_{};
    std::vector<Junction> junctions_;
    uint64_t steps_ = 0;
    double wreckCheck_ = 0;
};

}  // namespace engine
