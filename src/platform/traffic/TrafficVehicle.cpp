/*
 * Moves a vehicle along the road network by a distance on a lane, s_, from which the object's
 * position and heading are derived. Each physics step runs through step(): it deals with the
 * parked, halted and wrecked states first, then fills in the next two lanes, asks targetSpeed()
 * for a speed, advances s_ and writes the pose. written_ remembers the position last given, so a
 * larger difference means that something else moved the object. placed_ says whether the lane data
 * counts; other vehicles read it, and the vehicle's junction hold must be given up whenever it
 * stops driving normally.
 */
#include "platform/traffic/TrafficVehicle.h"

#include <algorithm>
#include <cmath>

#include "platform/Random.h"
#include "platform/Time.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/MeshRenderer.h"
#include "platform/traffic/RoadNetwork.h"
#include "platform/traffic/TrafficSpawner.h"
#include "platform/traffic/TrafficSystem.h"

namespace engine {

// The scene settings and four operations are registered here; running state such as the lane,
// speed and junction hold is not, and is rebuilt by placing the vehicle on a lane.
VT_REGISTER(TrafficVehicle, 0) {
    c.field("cruiseSpeed", &TrafficVehicle::cruiseSpeed);
    c.field("acceleration", &TrafficVehicle::acceleration);
    c.field("braking", &TrafficVehicle::braking);
    c.field("cornerGrip", &TrafficVehicle::cornerGrip);
    c.field("length", &TrafficVehicle::length);
    c.field("width", &TrafficVehicle::width);
    c.field("gap", &TrafficVehicle::gap);
    c.field("probeHeight", &TrafficVehicle::probeHeight);
    c.field("hitPoints", &TrafficVehicle::hitPoints);
    c.field("maxHitPoints", &TrafficVehicle::maxHitPoints);
    c.field("blast", &TrafficVehicle::blast);
    c.field("blastSeconds", &TrafficVehicle::blastSeconds);
    c.field("wreckMaterial", &TrafficVehicle::wreckMaterial);
    c.field("wreckMass", &TrafficVehicle::wreckMass);
    c.field("wreckSeconds", &TrafficVehicle::wreckSeconds);
    c.field("stuckSeconds", &TrafficVehicle::stuckSeconds);
    c.field("chase", &TrafficVehicle::chase);
    c.field("chaseTarget", &TrafficVehicle::chaseTarget);
    c.method("applyDamage", &TrafficVehicle::applyDamage);
    c.method("wreck", &TrafficVehicle::wreck);
    c.method("halt", &TrafficVehicle::halt);
    c.method("resume", &TrafficVehicle::resume);
}

namespace {
constexpr float kStopLine = 0.3f;       // metres between the bumper and a junction's edge when waiting
constexpr float kAskAhead = 12.0f;      // metres beyond the braking distance at which a junction is asked for
constexpr int kProbeEvery = 3;          // physics steps between two forward probes (0.06 s: half a metre at cruising speed)
}  // namespace

Rigidbody* TrafficVehicle::body() const { return getComponent<Rigidbody>(); }

// Starts the moved-by-hand comparison in step() from where the object stands rather than from the
// origin.
void TrafficVehicle::awake() { written_ = transform().position(); }

void TrafficVehicle::onEnable() {
    if (auto* s = TrafficSystem::get()) s->add(this);
}

// Gives up the junction before leaving the system's list, because a vehicle that is no longer
// stepped would never reach the release at the end of step().
void TrafficVehicle::onDisable() {
    if (auto* s = TrafficSystem::get()) {
        s->leaveJunction(*this);
        s->remove(this);
    }
}

// Hit points keep falling below 0 on further hits. A halted vehicle can still be wrecked this way,
// while a wrecked or parked one only loses points.
void TrafficVehicle::applyDamage(float amount) {
    hitPoints -= amount;
    if (hitPoints <= 0 && state_ != State::Wrecked && state_ != State::Parked) wreck();
}

// Turns the kinematic vehicle into a dynamic body that carries on at its last driving speed. A
// second call does nothing, so blast and impulses happen once per wreck.
void TrafficVehicle::wreck() {
    if (state_ == State::Wrecked) return;
    if (auto* s = TrafficSystem::get()) s->leaveJunction(*this);
    // Heading and speed are read before the state and speed_ are reset below; a halted vehicle
    // contributes no forward speed.
    const Vec3 heading = transform().forward();
    const float was = state_ == State::Driving ? speed_ : 0;
    state_ = State::Wrecked;
    stateSince_ = Time::time();
    speed_ = 0;
    // Off the lane as far as the others are concerned: targetSpeed() of a following vehicle skips
    // this one from now on, and its forward probe reports it as an obstacle instead.
    placed_ = false;
    if (Rigidbody* rb = body()) {
        rb->isKinematic = false;
        // Set before the impulses, which are multiplied by the same mass. The upward one is 5.5 *
        // 900 on 900 kg, so it adds 5.5 m/s, and another wreckMass gives the same throw.
        rb->mass = wreckMass;
        rb->setVelocity(heading * was);
        // Thrown up and over by the blast; the same way every time, so a
        // replay tumbles the same.
        rb->addForce(Vec3{0, 5.5f, 0} * wreckMass, ForceMode::Impulse);
        rb->addTorque(transform().right() * (wreckMass * 1.2f) + heading * (wreckMass * 0.6f), ForceMode::Impulse);
    }
    if (GameObject* b = blast.get())
        engine::destroy(instantiate(*b, transform().position(), transform().rotation()), blastSeconds);
    setWreckLook(true);
}

// Keeps the lane, s_ and placed_, so vehicles behind still see it as one standing at speed 0. If
// it stands inside a junction, targetSpeed() enters that junction again after resume().
void TrafficVehicle::halt() {
    if (state_ != State::Driving) return;
    if (auto* s = TrafficSystem::get()) s->leaveJunction(*this);
    state_ = State::Halted;
    stateSince_ = Time::time();
    speed_ = 0;
}

void TrafficVehicle::resume() {
    if (state_ != State::Halted) return;
    state_ = State::Driving;
    stateSince_ = Time::time();
}

// Puts the vehicle into the driving state from whatever state it was in. Without a network, or
// with a lane index out of range, nothing changes. Hit points and the wreck look are left alone;
// repair() restores those.
void TrafficVehicle::placeOnLane(int lane, float s, float speed) {
    TrafficSystem* sys = TrafficSystem::get();
    RoadNetwork* net = sys ? sys->network() : nullptr;
    if (!net || lane < 0 || lane >= static_cast<int>(net->lanes().size())) return;
    sys->leaveJunction(*this);
    state_ = State::Driving;
    stateSince_ = Time::time();
    // No previous lane means no corner behind it to follow or slow down for; both next lanes are
    // cleared because they belonged to the old route.
    prev_ = -1;
    lane_ = lane;
    next_ = next2_ = -1;
    s_ = std::clamp(s, 0.0f, net->lanes()[static_cast<size_t>(lane)].length);
    speed_ = std::max(0.0f, speed);
    waited_ = 0;
    probeHit_ = -1;
    placed_ = true;
    if (Rigidbody* rb = body()) rb->isKinematic = true;
    // The lanes ahead must be chosen before the pose is written, since the pose near the end of a
    // lane depends on the next one.
    chooseNext(*sys);
    writePose(*sys);
}

// Starts from a standstill. Returns false when there is no network or it finds no lane, and the
// vehicle then stays as it was.
bool TrafficVehicle::placeOnNearestLane() {
    TrafficSystem* sys = TrafficSystem::get();
    RoadNetwork* net = sys ? sys->network() : nullptr;
    int lane = -1;
    float s = 0;
    if (!net || !net->nearestLane(transform().position(), lane, s)) return false;
    placeOnLane(lane, s, 0);
    return true;
}

// Takes the vehicle out of traffic: no lane, no route, no junction, and kinematic so that it stays
// where it is put.
void TrafficVehicle::park(const Vec3& at) {
    if (auto* s = TrafficSystem::get()) s->leaveJunction(*this);
    state_ = State::Parked;
    stateSince_ = Time::time();
    speed_ = 0;
    placed_ = false;
    prev_ = lane_ = next_ = next2_ = -1;
    if (Rigidbody* rb = body()) {
        // A former wreck is still dynamic here and may be moving, so its velocity is cleared
        // before it becomes kinematic.
        if (!rb->isKinematic) rb->setVelocity({});
        rb->isKinematic = true;
    }
    transform().setPosition(at);
    // Recorded as the kit's own move; otherwise the next step() would take the parked vehicle for
    // one moved by hand and put it back on a lane.
    written_ = at;
}

// Undoes what wreck() did to hit points, look and body, but leaves the state as it is;
// placeOnLane() is what sets it driving again.
void TrafficVehicle::repair() {
    hitPoints = maxHitPoints;
    setWreckLook(false);
    if (Rigidbody* rb = body()) {
        if (!rb->isKinematic) {
            rb->setVelocity({});
            rb->setAngularVelocity({});
        }
        rb->isKinematic = true;
    }
    // Only the turn about the vertical axis is kept, so a wreck that came to rest on its side or
    // roof stands upright again.
    transform().setRotation(Quat::euler(0, transform().eulerAngles().y, 0));
}

void TrafficVehicle::setWreckLook(bool on) {
    if (on) {
        // Already dark: saving again would store the wreck material as the original one, and the
        // true look would be lost.
        if (!look_.empty()) return;
        for (MeshRenderer* r : gameObject().getComponentsInChildren<MeshRenderer>(true)) {
            look_.push_back({r, r->sharedMaterials()});
            r->setMaterials(std::vector<Material>(r->sharedMaterials().size(), wreckMaterial));
        }
        return;
    }
    // A renderer may have been destroyed since its materials were saved, so each reference is
    // checked. Clearing the list lets the next wreck save afresh.
    for (SavedLook& l : look_)
        if (MeshRenderer* r = l.renderer.get()) r->setMaterials(l.materials);
    look_.clear();
}

// Fills only the empty slots of the two-lane lookahead. A lane already chosen stays, because
// braking and junction requests were based on it; -1 means the road ends there.
void TrafficVehicle::chooseNext(TrafficSystem& sys) {
    RoadNetwork* net = sys.network();
    if (!net) return;
    const auto& lanes = net->lanes();
    const auto& nodes = net->nodes();
    auto pick = [&](int from) -> int {
        if (from < 0) return -1;
        const RoadNetwork::Lane& l = lanes[static_cast<size_t>(from)];
        const std::vector<int>& out = nodes[static_cast<size_t>(l.to)].out;
        if (out.empty()) return -1;
        // Never straight back where it came from unless there is no other way.
        std::vector<int> ways;
        for (int o : out)
            if (lanes[static_cast<size_t>(o)].to != l.from) ways.push_back(o);
        if (ways.empty()) ways = out;
        // A single way is taken without a random draw, so only real branching points advance the
        // traffic's random stream.
        if (ways.size() == 1) return ways[0];
        Transform* target = chaseTarget.get();
        if (chase && target) {
            const Vec3 t = target->position();
            int best = ways[0];
            float bestD = 1e30f;
            for (int w : ways) {
                // Compares the straight distance from each way's end node to the target, one
                // branch at a time, so it is no shortest-path search. On equal distances the first
                // way wins.
                float d = (nodes[static_cast<size_t>(lanes[static_cast<size_t>(w)].to)].position - t).length();
                if (d < bestD) {
                    bestD = d;
                    best = w;
                }
            }
            return best;
        }
        return ways[static_cast<size_t>(sys.random().range(0, static_cast<int>(ways.size())))];
    };
    if (next_ < 0) next_ = pick(lane_);
    // Depends on next_ from the line above; when that is a dead end, next2_ stays -1 as well.
    if (next2_ < 0 && next_ >= 0) next2_ = pick(next_);
}

// Returns the distance to the hit, or -1 for nothing to brake for. Parked, wrecked and unplaced
// vehicles count as obstacles; placed ones that are driving or halted do not, since targetSpeed()
// handles them by lane distance.
float TrafficVehicle::probe(const Vec3& from, const Vec3& dir, float len) const {
    // The nearest solid thing only: the ray starts in front of the bumper, so
    // it never meets this vehicle; when it meets another vehicle on its lane,
    // that one is seen through the kit (the vehicle ahead, junction turns),
    // and whatever stands behind it is farther than what already slows this one.
    RaycastHit h;
    if (!Physics::raycast(from, dir, len, h, false) || !h.collider) return -1;
    TrafficVehicle* owner = h.collider->gameObject().getComponentInParent<TrafficVehicle>();
    if (owner == this) return -1;
    if (owner && owner->placed_ && (owner->state_ == State::Driving || owner->state_ == State::Halted)) return -1;
    return h.distance;
}

// Starts from the cruising speed and lets every corner, vehicle, junction and obstacle lower it,
// so the strictest limit wins and its reason is kept in why. Needs a network and a valid lane_,
// which step() makes sure of. It also asks for and enters junctions, so calling it has effects
// beyond the result.
float TrafficVehicle::targetSpeed(TrafficSystem& sys) {
    RoadNetwork& net = *sys.network();
    const auto& lanes = net.lanes();
    auto len = [&](int l) { return lanes[static_cast<size_t>(l)].length; };
    const float here = len(lane_);
    const float b = braking;
    float v = cruiseSpeed;
    int why = 0;
    // The highest speed from which it stops (or slows to vEnd) within d metres.
    auto limit = [&](float d, float vEnd, int reason) {
        // From v * v = vEnd * vEnd + 2 * b * d. With braking 6, a stop 3 m away allows sqrt(2 * 6
        // * 3) = 6 m/s; a negative distance counts as 0 and gives vEnd itself.
        float cap = std::sqrt(vEnd * vEnd + 2 * b * std::max(0.0f, d));
        if (cap < v) {
            v = cap;
            why = reason;
        }
    };
    // The speed at which v * v / radius equals cornerGrip: with 3.5 and a radius of 6 m, sqrt(21),
    // about 4.6 m/s.
    auto cornerSpeed = [&](int a, int c) { return std::sqrt(cornerGrip * net.cornerRadiusOf(a, c)); };

    // Corners: the one it is in, the next two.
    if (prev_ >= 0 && s_ < net.cornerLength(prev_, lane_)) limit(0, cornerSpeed(prev_, lane_), 0);
    // The corner begins its length before the lane's end. On a 50 m lane with a 6 m corner, a
    // vehicle at 42 has 2 m left; for a corner speed of 4.6 m/s it may do sqrt(21 + 2 * 6 * 2),
    // about 6.7 m/s.
    if (next_ >= 0) {
        if (float r = net.cornerLength(lane_, next_); r > 0) limit(here - r - s_, cornerSpeed(lane_, next_), 0);
        if (next2_ >= 0) {
            if (float r = net.cornerLength(next_, next2_); r > 0)
                limit(here - s_ + len(next_) - r, cornerSpeed(next_, next2_), 0);
        } else {
            limit(here - s_ + len(next_) - 0.5f * length - kStopLine, 0, 0);  // the road ends after the next lane
        }
    } else {
        limit(here - s_ - 0.5f * length - kStopLine, 0, 0);  // the road ends here
    }

    // The vehicle ahead along the way it will take (and those just turned
    // off at a branching point it is about to pass).
    const int route[3] = {lane_, next_, next2_};
    // Distance from this vehicle's centre to the start of each route lane, negative for the one it
    // is on. Adding another vehicle's s_ gives the distance between centres: at 45 on a 50 m lane,
    // one at 5 on the next lane is 5 + 5 = 10 m ahead.
    float base[3] = {-s_, here - s_, here - s_ + (next_ >= 0 ? len(next_) : 0)};
    float ahead = 1e30f, aheadSpeed = 0, aheadLength = 0;
    for (TrafficVehicle* w : sys.vehicles()) {
        if (w == this || !w->placed_ || (w->state_ != State::Driving && w->state_ != State::Halted)) continue;
        for (int k = 0; k < 3; ++k) {
            const int l = route[k];
            if (l < 0) break;
            float d = -1;
            if (w->lane_ == l) d = base[k] + w->s_;
            else if (lanes[static_cast<size_t>(w->lane_)].from == lanes[static_cast<size_t>(l)].from && w->s_ < 2 * length)
                d = base[k] + w->s_;  // a sibling branch, still beside its start
            // Vehicles behind or level give d <= 0 and are passed over; the nearest one ahead
            // decides.
            if (d > 0 && d < ahead) {
                ahead = d;
                aheadSpeed = w->state_ == State::Driving ? w->speed_ : 0;
                aheadLength = w->length;
            }
            if (d > 0) break;
        }
    }
    // Half of both lengths turns centre distance into bumper distance. At 10 m with two 4.4 m
    // vehicles and a gap of 2.5, 3.1 m remain, so behind a standing one the limit is about 6.1
    // m/s.
    if (ahead < 1e29f) limit(ahead - 0.5f * (length + aheadLength) - gap, aheadSpeed, 1);

    // Junctions: wait at the stop line until it is this vehicle's turn.
    for (int k = 0; k < 3; ++k) {
        const int l = route[k];
        if (l < 0) break;
        const int j = lanes[static_cast<size_t>(l)].junction;
        // Ordinary lanes are skipped, and the loop ends at the first junction on the route, so one
        // further on is not asked for before its turn.
        if (j < 0) continue;
        if (heldJunction_ == j) break;
        const int entry = lanes[static_cast<size_t>(l)].from;
        if (k == 0) {
            sys.enterJunction(*this, j, entry);  // placed inside it: drive on out of it
            break;
        }
        const float stop = base[k] - 0.5f * length - kStopLine;
        // True once the front bumper has passed the junction's edge. Stopping there would block
        // the crossing, so it enters without waiting for a grant.
        if (stop < -kStopLine) {
            sys.enterJunction(*this, j, entry);  // already over the line
            break;
        }
        // Asks only when the junction is the very next lane and near enough: at 8 m/s with braking
        // 6 that is within 64 / 12 + 12, about 17.3 m. Until then, or while refused, the limit
        // below has it stop at the line.
        if (k == 1 && stop < speed_ * speed_ / (2 * b) + kAskAhead) {
            bool room = true;
            // The rear of each vehicle on the exit lane must leave space for this one, its gap and
            // a metre: 4.4 + 2.5 + 1 = 7.9 m. Otherwise it could come to a stop inside the
            // junction.
            if (next2_ >= 0)
                for (TrafficVehicle* w : sys.vehicles())
                    if (w != this && w->placed_ && w->lane_ == next2_ && w->s_ - 0.5f * w->length < length + gap + 1) room = false;
            if (sys.requestJunction(*this, j, entry, room)) break;
        }
        limit(stop, 0, 3);
        break;
    }

    // Whatever else stands ahead: people, props, wrecks, the player.
    const RoadNetwork::Pose p = net.pose(prev_, lane_, next_, s_);
    // Braking distance plus the gap and 3 m to spare: at 8 m/s about 5.3 + 2.5 + 3 = 10.8 m.
    const float reach = std::clamp(speed_ * speed_ / (2 * b) + gap + 3, 4.0f, 16.0f);
    // The handle index spreads the vehicles' raycasts over different steps. In the steps between,
    // the last probeHit_ still applies.
    if ((sys.steps() + static_cast<uint64_t>(handle().index)) % kProbeEvery == 0) {
        // Toward where the lane will be, so the probe follows a bend.
        Vec3 at;
        float want = s_ + 0.5f * length + reach;
        if (want <= here || next_ < 0) at = net.pose(prev_, lane_, next_, std::min(want, here)).position;
        else at = net.pose(lane_, next_, next2_, want - here).position;
        const Vec3 nose = p.position + p.heading * (0.5f * length + 0.05f) + Vec3{0, probeHeight, 0};
        Vec3 dir = at + Vec3{0, probeHeight, 0} - nose;
        dir.y = 0;
        dir = dir.length() > 0.5f ? dir.normalized() : p.heading;
        // The outer rays run 0.15 m inside the sides, 0.75 m from the middle for a width of 1.8,
        // so things just beside the lane do not stop it.
        const Vec3 side = Vec3::cross(Vec3::up(), dir).normalized() * (0.5f * width - 0.15f);
        probeHit_ = -1;
        for (const Vec3& o : {Vec3{}, side, -side}) {
            float d = probe(nose + o, dir, reach);
            if (d >= 0 && (probeHit_ < 0 || d < probeHit_)) probeHit_ = d;
        }
    }
    if (probeHit_ >= 0) limit(probeHit_ - gap, 0, 2);
    blocked_ = v < 0.5f ? why : 0;
    return v;
}

void TrafficVehicle::writePose(TrafficSystem& sys) {
    RoadNetwork* net = sys.network();
    if (!net || lane_ < 0) return;
    const RoadNetwork::Pose p = net->pose(prev_, lane_, next_, s_);
    transform().setPositionAndRotation(p.position, Quat::lookRotation(p.heading));
    // Read back from the transform rather than taken from the pose, so the comparison in step()
    // starts from the value it will read there.
    written_ = transform().position();
}

// Called once per physics step. The parking check comes before the moved-by-hand check, so a
// vehicle carried to the parking position is parked instead of being put on the nearest lane.
void TrafficVehicle::step(TrafficSystem& sys, double dt) {
    const Vec3 pos = transform().position();
    TrafficSpawner* spawner = sys.spawner();
    if (state_ != State::Parked && spawner && spawner->atParking(pos)) {
        spawner->park(*this);  // taken to the parking position by someone
        return;
    }
    // A wreck is moved by physics, so its movement says nothing about being moved by hand. The 5
    // cm tolerance absorbs small differences.
    const bool movedByHand = state_ != State::Wrecked && (pos - written_).length() > 0.05f;
    switch (state_) {
    case State::Parked:
        if (movedByHand) placeOnNearestLane();  // taken away from the parking position
        return;
    case State::Halted:
        written_ = pos;
        return;
    case State::Wrecked:
        if (spawner && Time::time() - stateSince_ >= wreckSeconds && sys.outOfSight(pos)) spawner->park(*this);
        return;
    case State::Driving:
        break;
    }
    RoadNetwork* net = sys.network();
    if (!net) return;
    if (!placed_ || movedByHand) {
        if (!placeOnNearestLane()) return;
    }
    if (next_ < 0 || next2_ < 0) chooseNext(sys);

    const float fdt = static_cast<float>(dt);
    const float v = targetSpeed(sys);
    // Speeds up gently but may brake at twice the normal rate: in a 0.02 s step at most 0.05 m/s
    // up and 0.24 m/s down with the default values. It never passes the target either way.
    if (v > speed_) speed_ = std::min(v, speed_ + acceleration * fdt);
    else speed_ = std::max(v, speed_ - 2 * braking * fdt);
    s_ += speed_ * fdt;
    const auto& lanes = net->lanes();
    // Carries the surplus over, so 50.1 on a 50 m lane becomes 0.1 on the next. It is a loop
    // because one step may cross more than one short lane; without a next lane the vehicle stops
    // at the very end.
    while (s_ >= lanes[static_cast<size_t>(lane_)].length) {
        if (next_ < 0) {
            s_ = lanes[static_cast<size_t>(lane_)].length;
            speed_ = 0;
            break;
        }
        s_ -= lanes[static_cast<size_t>(lane_)].length;
        prev_ = lane_;
        lane_ = next_;
        next_ = next2_;
        next2_ = -1;
        chooseNext(sys);
    }
    // Out of the junction once the rear is past its edge.
    if (heldJunction_ >= 0 && prev_ >= 0 && lanes[static_cast<size_t>(prev_)].junction == heldJunction_ &&
        lanes[static_cast<size_t>(lane_)].junction != heldJunction_ && s_ - 0.5f * length > 0.5f)
        sys.leaveJunction(*this);

    waited_ = speed_ < 0.05f ? waited_ + dt : 0;
    writePose(sys);

    // Stuck for long (a wreck on the lane, a jam): taken away unseen, brought back elsewhere.
    if (spawner && waited_ > stuckSeconds && sys.outOfSight(transform().position())) spawner->park(*this);
}

}  // namespace engine
