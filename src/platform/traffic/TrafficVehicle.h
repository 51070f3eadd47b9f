// A vehicle of the traffic kit: it drives the lanes of the scene's
// RoadNetwork at its cruising speed, picks its way at every branching point,
// slows for corners, keeps its distance to the vehicle ahead, waits its turn
// at junctions, and brakes for whatever stands in front of it (a forward
// probe of three rays from its bumper: people, props, wrecks, the player)
// until the way is clear. It has hit points; at 0 it is wrecked: a blast, its
// body turns dark and becomes a physical wreck that tumbles and lies where it
// fell, until the kit takes it away out of sight.
//
// Its object needs a Rigidbody: the kit keeps it kinematic and moves it along
// the lane (kinematic bodies push what they drive into, but nothing pushes
// them off their lane), which costs no contact solving. Only a wreck is a
// dynamic body. The TrafficSystem drives every vehicle in its physics step.
//
// States: Driving; Halted (its owner stopped it where it is: a damage
// component of the game took over); Wrecked (its own hit points ran out);
// Parked (at the traffic spawner's parking position, waiting to be brought
// back). Moving a vehicle's object by hand puts it back on the nearest lane,
// or parks it when it was moved to the spawner's parking position.
#pragma once

#include <vector>

#include "platform/Engine.h"
#include "platform/render/Material.h"

namespace engine {

class Rigidbody;
class MeshRenderer;
class TrafficSystem;

class TrafficVehicle : public Behaviour {
    VT_COMPONENT(TrafficVehicle)
public:
    enum class State { Driving, Halted, Wrecked, Parked };

    // ---- set in the scene ----
    float cruiseSpeed = 8.0f;      // m/s on a straight lane
    float acceleration = 2.5f;     // m/s^2
    float braking = 6.0f;          // m/s^2 of a normal stop (it may brake twice as hard when surprised)
    float cornerGrip = 3.5f;       // m/s^2 of sideways acceleration it takes in corners
    float length = 4.4f;           // metres, bumper to bumper
    float width = 1.8f;
    float gap = 2.5f;              // metres it keeps to what stands ahead when stopped
    float probeHeight = 0.6f;      // height of the forward probe above the lane
    float hitPoints = 100;
    float maxHitPoints = 100;      // restored when the vehicle is brought back
    Ref<GameObject> blast;         // template shown where it is wrecked, for blastSeconds
    float blastSeconds = 2.0f;
    Material wreckMaterial = burnt();  // the look of every part of a wreck
    float wreckMass = 900;
    float wreckSeconds = 8.0f;     // lying as a wreck at least this long before it is taken away
    float stuckSeconds = 20.0f;    // standing this long (a wreck ahead, a jam) it is taken away when unseen
    bool chase = false;            // at every branching point it takes the way toward chaseTarget
    Ref<Transform> chaseTarget;

    // ---- operations ----
    // The damage operation: hit points go down by `amount`; the first time
    // they reach 0 or below the vehicle is wrecked.
    void applyDamage(float amount);
    void wreck();
    // Stops where it is and gives up its place at junctions; resume() drives on.
    void halt();
    void resume();
    // Puts it on `lane` at `s` metres (its centre), driving at `speed`.
    void placeOnLane(int lane, float s, float speed = 0);
    // Puts it on the lane point nearest to where it stands, facing along the lane.
    bool placeOnNearestLane();

    State state() const { return state_; }
    bool driving() const { return state_ == State::Driving; }
    float speed() const { return speed_; }
    int lane() const { return lane_; }
    float distanceOnLane() const { return s_; }
    // Lanes it has decided to take after the current one.
    int nextLane(int i = 0) const { return i == 0 ? next_ : next2_; }
    // Seconds it has been standing still while it wanted to drive.
    double waiting() const { return waited_; }
    // What stopped it last: 0 nothing, 1 the vehicle ahead, 2 the forward probe, 3 a junction.
    int blockedBy() const { return blocked_; }

    void awake() override;
    void onEnable() override;
    void onDisable() override;

    // ---- kit side ----
    void step(TrafficSystem& sys, double dt);
    void park(const Vec3& at);
    void repair();
    Rigidbody* body() const;
    int heldJunction_ = -1;
    double stateSince_ = 0;
    Vec3 written_;              // the position the kit last gave the object
    bool placed_ = false;       // on a lane (its lane_ and s_ mean something)

private:
    static Material burnt() {
        Material m;
        m.color = Color{0.16f, 0.16f, 0.17f, 1};
        return m;
    }
    void chooseNext(TrafficSystem& sys);
    float targetSpeed(TrafficSystem& sys);
    float probe(const Vec3& from, const Vec3& dir, float length) const;
    void writePose(TrafficSystem& sys);
    void setWreckLook(bool on);

    State state_ = State::Driving;
    int prev_ = -1, lane_ = -1, next_ = -1, next2_ = -1;
    float s_ = 0, speed_ = 0;
    double waited_ = 0;
    int blocked_ = 0;
    int probeTick_ = 0;
    float probeHit_ = -1;  // distance of the last probe hit ahead of the bumper, -1 for none
    struct SavedLook {
        Ref<MeshRenderer> renderer;
        std::vector<Material> materials;
    };
    std::vector<SavedLook> look_;
};

}  // namespace engine
