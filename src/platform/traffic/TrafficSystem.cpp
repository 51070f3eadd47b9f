/*
 * Keeps the lists of traffic objects and drives them once per physics step. Components add
 * themselves, and where one network, spawner or population manager is wanted, the first live one
 * serves. Requests for a junction are queued by requestJunction() and answered by grant() at the
 * start of a step, before the vehicles move; a vehicle's heldJunction_ and the junction's holders
 * have to agree. The system also judges what is out of sight, finds free places on lanes and
 * removes old wrecks.
 */
#include "platform/traffic/TrafficSystem.h"

#include <algorithm>

#include "platform/Application.h"
#include "platform/Random.h"
#include "platform/Time.h"
#include "platform/render/Camera.h"
#include "platform/traffic/PathPoint.h"
#include "platform/traffic/PopulationManager.h"
#include "platform/traffic/RoadJunction.h"
#include "platform/traffic/RoadNetwork.h"
#include "platform/traffic/TrafficSpawner.h"
#include "platform/traffic/TrafficVehicle.h"
#include "platform/traffic/TrafficWreck.h"

namespace engine {

// Before the physics system (100): the vehicles' new poses reach the world in the same step.
VT_SYSTEM(TrafficSystem, 95);

namespace {
template <class T>
void addOnce(std::vector<T*>& v, T* p) {
    // An object listed twice would be stepped twice in one physics step.
    if (std::find(v.begin(), v.end(), p) == v.end()) v.push_back(p);
}
template <class T>
T* firstLive(const std::vector<T*>& v) {
    for (T* p : v)
        if (!p->isDestroyed() && p->isActiveAndEnabled()) return p;
    return nullptr;
}
constexpr float kScreenMargin = 0.1f;  // fraction of the screen around it that still counts as seen
}  // namespace

TrafficSystem* TrafficSystem::get() { return Engine::exists() ? Engine::current().system<TrafficSystem>() : nullptr; }

void TrafficSystem::add(TrafficVehicle* v) { addOnce(vehicles_, v); }
void TrafficSystem::remove(TrafficVehicle* v) { std::erase(vehicles_, v); }
void TrafficSystem::add(RoadNetwork* n) { addOnce(networks_, n); }
void TrafficSystem::remove(RoadNetwork* n) { std::erase(networks_, n); }
void TrafficSystem::add(TrafficSpawner* s) { addOnce(spawners_, s); }
void TrafficSystem::remove(TrafficSpawner* s) { std::erase(spawners_, s); }
void TrafficSystem::add(PopulationManager* p) { addOnce(populations_, p); }
void TrafficSystem::remove(PopulationManager* p) { std::erase(populations_, p); }
void TrafficSystem::add(PathPoint* p) { addOnce(pathPoints_, p); }
void TrafficSystem::remove(PathPoint* p) { std::erase(pathPoints_, p); }
void TrafficSystem::add(TrafficWreck* w) { addOnce(wrecks_, w); }
void TrafficSystem::remove(TrafficWreck* w) { std::erase(wrecks_, w); }

RoadNetwork* TrafficSystem::network() const { return firstLive(networks_); }
TrafficSpawner* TrafficSystem::spawner() const { return firstLive(spawners_); }
PopulationManager* TrafficSystem::population() const { return firstLive(populations_); }

void TrafficSystem::onSceneStaged(const std::vector<GameObject*>&, const nlohmann::json&) {
    // The old scene is gone (its members left as they were destroyed); the new one starts empty.
    live_ = {};
    // Junction states are kept by index, and the next scene's indices stand for other junctions.
    junctions_.clear();
}

void TrafficSystem::joined(PopulationKind k) { ++live_[static_cast<int>(k)]; }
void TrafficSystem::departed(PopulationKind k) {
    int& n = live_[static_cast<int>(k)];
    // Kept from going below zero: a count of -1 would let the population grow one past its target.
    if (n > 0) --n;
}

// Distance decides first, and the screen test settles what lies between. With the default 25 and
// 70, a point 20 away counts as seen even behind the camera, one 80 away as unseen even in the
// middle of the screen. Without a camera every point is unseen. Only the point is tested, not the
// size of what stands there.
bool TrafficSystem::outOfSight(const Vec3& p) const {
    Camera* cam = Camera::current();
    if (!cam) return true;
    PopulationManager* pop = population();
    const float sight = pop ? pop->sightDistance : 70.0f;
    const float near = pop ? pop->nearDistance : 25.0f;
    const float d = (p - cam->transform().position()).length();
    if (d > sight) return true;
    if (d < near) return false;
    const Vec3 sp = cam->worldToScreenPoint(p);
    if (sp.z <= 0) return true;
    const float w = static_cast<float>(std::max(1, Screen::width())), h = static_cast<float>(std::max(1, Screen::height()));
    return sp.x < -w * kScreenMargin || sp.x > w * (1 + kScreenMargin) || sp.y < -h * kScreenMargin ||
           sp.y > h * (1 + kScreenMargin);
}

// Tries twelve random places, so false means none was found this time, not that none exists; lane
// and s are then untouched.
bool TrafficSystem::findLaneSpot(float clearance, int& lane, float& s) {
    RoadNetwork* net = network();
    if (!net) return false;
    const auto& lanes = net->lanes();
    if (lanes.empty()) return false;
    for (int tries = 0; tries < 12; ++tries) {
        int l = random_.range(0, static_cast<int>(lanes.size()));
        const RoadNetwork::Lane& ln = lanes[static_cast<size_t>(l)];
        if (ln.junction >= 0 || ln.length < 8) continue;
        // Away from the lane's ends: not in a corner, not at a stop line.
        const float margin = std::min(net->cornerRadius + 1.0f, 0.5f * ln.length - 1.0f);
        // With a corner radius of 5, a lane of 20 leaves 6 to 14 and a lane of 10 leaves 4 to 6.
        // Capping the margin at half the length less 1 keeps a stretch of at least 2 to draw from.
        float at = random_.range(margin, ln.length - margin);
        Vec3 p = net->pose(-1, l, -1, at).position;
        if (!outOfSight(p)) continue;
        bool free = true;
        for (TrafficVehicle* v : vehicles_)
            if (v->state() != TrafficVehicle::State::Parked && (v->transform().position() - p).length() < clearance) {
                free = false;
                break;
            }
        if (!free) continue;
        lane = l;
        s = at;
        return true;
    }
    return false;
}

TrafficSystem::Junction& TrafficSystem::junctionState(int j) {
    if (j >= static_cast<int>(junctions_.size())) junctions_.resize(static_cast<size_t>(j) + 1);
    return junctions_[static_cast<size_t>(j)];
}

int TrafficSystem::junctionHolders(int j) const {
    if (j < 0 || j >= static_cast<int>(junctions_.size())) return 0;
    int n = 0;
    for (auto& h : junctions_[static_cast<size_t>(j)].holders)
        if (TrafficVehicle* v = h.get(); v && v->heldJunction_ == j) ++n;
    return n;
}

// Only asks: the yes comes from grant() and shows here as heldJunction_ on a later call. Asking
// again updates the request but leaves `since`, so the vehicle keeps its place in line.
bool TrafficSystem::requestJunction(TrafficVehicle& v, int j, int entry, bool roomBeyond) {
    if (v.heldJunction_ == j) return true;
    Junction& js = junctionState(j);
    for (Request& r : js.queue)
        if (r.vehicle.get() == &v) {
            r.entry = entry;
            r.ready = roomBeyond;
            r.seen = steps_;
            return false;
        }
    js.queue.push_back({&v, entry, Time::time(), roomBeyond, steps_});
    return false;
}

void TrafficSystem::enterJunction(TrafficVehicle& v, int j, int entry) {
    if (v.heldJunction_ == j) return;
    // Has to come before v is added, as it resets heldJunction_ and takes v out of its old holders
    // and every queue. A vehicle thus holds one junction at a time.
    leaveJunction(v);
    Junction& js = junctionState(j);
    std::erase_if(js.holders, [](const Ref<TrafficVehicle>& h) { return !h.get(); });
    if (js.holders.empty()) js.entry = entry;
    js.holders.emplace_back(&v);
    v.heldJunction_ = j;
}

void TrafficSystem::leaveJunction(TrafficVehicle& v) {
    if (v.heldJunction_ >= 0 && v.heldJunction_ < static_cast<int>(junctions_.size()))
        std::erase_if(junctions_[static_cast<size_t>(v.heldJunction_)].holders,
                      [&v](const Ref<TrafficVehicle>& h) { return !h.get() || h.get() == &v; });
    v.heldJunction_ = -1;
    for (Junction& js : junctions_)
        std::erase_if(js.queue, [&v](const Request& r) { return r.vehicle.get() == &v; });
}

void TrafficSystem::grant() {
    RoadNetwork* net = network();
    const double now = Time::time();
    for (size_t j = 0; j < junctions_.size(); ++j) {
        Junction& js = junctions_[j];
        std::erase_if(js.holders, [j](const Ref<TrafficVehicle>& h) {
            TrafficVehicle* v = h.get();
            return !v || v->heldJunction_ != static_cast<int>(j);
        });
        // A request not repeated in the last steps is one the vehicle no longer makes.
        std::erase_if(js.queue, [this](const Request& r) {
            // A request last made in step 10 survives the grants of steps 11 and 12 and is dropped
            // in 13.
            TrafficVehicle* v = r.vehicle.get();
            return !v || !v->driving() || steps_ - r.seen > 2;
        });
        if (js.queue.empty()) continue;
        RoadJunction* rj = net ? net->junction(static_cast<int>(j)) : nullptr;
        const double maxWait = rj ? rj->maxWait : 4.0;
        // The erase moves later requests down, so index i then names the next one; the joining
        // loop below relies on this and does not advance.
        auto let = [&](size_t i) {
            TrafficVehicle* v = js.queue[i].vehicle.get();
            if (js.holders.empty()) js.entry = js.queue[i].entry;
            js.holders.emplace_back(v);
            v->heldJunction_ = static_cast<int>(j);
            js.queue.erase(js.queue.begin() + static_cast<long>(i));
        };
        // An empty junction goes to the longest waiting request that has room beyond; those
        // without room are passed over but keep their start time. One is let in now, and others
        // from its entry can join from the next step.
        if (js.holders.empty()) {
            size_t best = js.queue.size();
            for (size_t i = 0; i < js.queue.size(); ++i)
                if (js.queue[i].ready && (best == js.queue.size() || js.queue[i].since < js.queue[best].since)) best = i;
            if (best < js.queue.size()) let(best);
            continue;
        }
        // Those queued behind the holders go through with them, while no other entry has waited too long.
        double oldestOther = now;
        // Other entries count even when they have no room beyond. With maxWait 4, a request made
        // at 10 shuts out followers from 14 on, so the junction can empty and be given anew. With
        // no such request oldestOther stays at `now`, a wait of 0.
        for (const Request& r : js.queue)
            if (r.entry != js.entry) oldestOther = std::min(oldestOther, r.since);
        if (now - oldestOther >= maxWait) continue;
        for (size_t i = 0; i < js.queue.size();) {
            if (js.queue[i].entry == js.entry && js.queue[i].ready) let(i);
            else ++i;
        }
    }
}

void TrafficSystem::clearWrecks() {
    const double now = Time::time();
    std::vector<GameObject*> gone;
    for (TrafficWreck* w : wrecks_)
        if (!w->isDestroyed() && now - w->since_ >= w->lifetime && outOfSight(w->transform().position()))
            gone.push_back(&w->gameObject());
    // Destroyed after the walk, because destroying a wreck may take it out of wrecks_.
    for (GameObject* g : gone) engine::destroy(g);
}

void TrafficSystem::onFixedStep(double dt) {
    ++steps_;
    // Makes room for the network's junctions up front: growing the list later could move the
    // states and break references to them.
    if (RoadNetwork* net = network()) junctionState(std::max(0, net->junctionCount() - 1));
    grant();
    // An index stays valid if the list grows while a vehicle steps; an iterator might not.
    for (size_t i = 0; i < vehicles_.size(); ++i) {
        TrafficVehicle* v = vehicles_[i];
        if (!v->isDestroyed() && v->isActiveAndEnabled()) v->step(*this, dt);
    }
    if (TrafficSpawner* s = spawner()) s->step(*this, dt);
    if (PopulationManager* p = population()) p->step(*this, dt);
    wreckCheck_ += dt;
    if (wreckCheck_ >= 1.0) {
        wreckCheck_ = 0;
        clearWrecks();
    }
}

}  // namespace engine
