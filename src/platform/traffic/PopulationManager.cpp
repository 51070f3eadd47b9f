/*
 * Brings copies of templates into the scene until each kind of population reaches its target.
 * Every `interval`, step() runs topUp() for each kind; it compares the live count with the target
 * and hands over to spawnVehicle() or spawnPedestrian(). These take turns through their templates
 * and look for a place out of sight through the TrafficSystem, which also keeps the counts. A kind
 * whose copies do not raise its count is given up.
 */
#include "platform/traffic/PopulationManager.h"

#include "platform/Log.h"
#include "platform/Random.h"
#include "platform/traffic/PathPoint.h"
#include "platform/traffic/RoadNetwork.h"
#include "platform/traffic/TrafficVehicle.h"

namespace engine {

VT_REGISTER(PopulationManager, 0) {
    c.field("vehicles", &PopulationManager::vehicles);
    c.field("chaseVehicles", &PopulationManager::chaseVehicles);
    c.field("pedestrians", &PopulationManager::pedestrians);
    c.field("vehicleTemplates", &PopulationManager::vehicleTemplates);
    c.field("chaseTemplates", &PopulationManager::chaseTemplates);
    c.field("pedestrianTemplates", &PopulationManager::pedestrianTemplates);
    c.field("chaseTarget", &PopulationManager::chaseTarget);
    c.field("sightDistance", &PopulationManager::sightDistance);
    c.field("nearDistance", &PopulationManager::nearDistance);
    c.field("interval", &PopulationManager::interval);
}

namespace {
const char* kindName(PopulationKind k) {
    switch (k) {
    case PopulationKind::Pedestrian: return "pedestrian";
    case PopulationKind::Vehicle: return "traffic vehicle";
    case PopulationKind::Chase: return "chase vehicle";
    }
    return "?";
}
}  // namespace

void PopulationManager::onEnable() {
    if (auto* s = TrafficSystem::get()) s->add(this);
}
void PopulationManager::onDisable() {
    if (auto* s = TrafficSystem::get()) s->remove(this);
}

int PopulationManager::live(PopulationKind k) const {
    TrafficSystem* s = TrafficSystem::get();
    return s ? s->live(k) : 0;
}

int PopulationManager::target(PopulationKind k) const {
    switch (k) {
    case PopulationKind::Pedestrian: return pedestrians;
    case PopulationKind::Vehicle: return vehicles;
    case PopulationKind::Chase: return chaseVehicles;
    }
    return 0;
}

// Up to one object of each kind comes in per look, so three missing vehicles take at least three
// looks. Time beyond the interval is dropped, not carried over.
void PopulationManager::step(TrafficSystem&, double dt) {
    since_ += dt;
    if (since_ < interval) return;
    since_ = 0;
    for (PopulationKind k : {PopulationKind::Vehicle, PopulationKind::Chase, PopulationKind::Pedestrian}) topUp(k);
}

// The count is read again right after spawning, so a copy has to join while it is made and placed;
// joining later counts as a failure.
GameObject* PopulationManager::topUp(PopulationKind k) {
    const int i = static_cast<int>(k);
    if (refused_[i] || live(k) >= target(k)) return nullptr;
    const int before = live(k);
    GameObject* made = k == PopulationKind::Pedestrian ? spawnPedestrian()
                       : spawnVehicle(k == PopulationKind::Vehicle ? vehicleTemplates : chaseTemplates,
                                      k == PopulationKind::Chase);
    if (made && live(k) == before) {
        // Its count would never rise: bringing in more would flood the scene.
        Log::error("population manager '" + gameObject().name() + "': a copy of '" + made->name() +
                   "' did not join the population as a " + kindName(k) +
                   " (its template needs a member that joins the counts); no more are brought in");
        // Nothing in this class clears the flag, so the kind stays given up for the life of the
        // manager. The copy already made stays in the scene.
        refused_[i] = true;
    }
    return made;
}

GameObject* PopulationManager::spawnVehicle(const std::vector<Ref<GameObject>>& templates, bool chaser) {
    TrafficSystem* sys = TrafficSystem::get();
    if (!sys || templates.empty()) return nullptr;
    // With three templates, a count of 4 picks template 1.
    int& pick = pick_[chaser ? 2 : 1];
    GameObject* tpl = templates[static_cast<size_t>(pick % static_cast<int>(templates.size()))].get();
    if (!tpl) return nullptr;
    int lane = -1;
    float s = 0;
    // Success also means a network exists, which the pose below relies on. The count moves on only
    // after this, so a failed search tries the same template next time.
    if (!sys->findLaneSpot(12.0f, lane, s)) return nullptr;
    ++pick;
    const RoadNetwork::Pose p = sys->network()->pose(-1, lane, -1, s);
    GameObject* made = instantiate(*tpl, p.position, Quat::lookRotation(p.heading));
    if (TrafficVehicle* v = made->getComponent<TrafficVehicle>()) {
        if (chaser) {
            v->chase = true;
            v->chaseTarget = chaseTarget.get();
        }
        v->placeOnLane(lane, s, 0.5f * v->cruiseSpeed);
    }
    return made;
}

GameObject* PopulationManager::spawnPedestrian() {
    TrafficSystem* sys = TrafficSystem::get();
    if (!sys || pedestrianTemplates.empty()) return nullptr;
    const auto& points = sys->pathPoints();
    if (points.empty()) return nullptr;
    GameObject* tpl = pedestrianTemplates[static_cast<size_t>(pick_[0] % static_cast<int>(pedestrianTemplates.size()))].get();
    if (!tpl) return nullptr;
    // At most eight random draws, since every point may be in view; a point without a parent has
    // no route and uses up a try.
    for (int tries = 0; tries < 8; ++tries) {
        PathPoint* at = points[static_cast<size_t>(sys->random().range(0, static_cast<int>(points.size())))];
        Transform* route = at->transform().parent();
        const Vec3 p = at->transform().position();
        if (!route || at->isDestroyed() || !sys->outOfSight(p)) continue;
        ++pick_[0];
        GameObject* made = instantiate(*tpl, p, Quat{});
        // RouteFollower is an interface and no component type, so each component is tested for it.
        for (auto& c : made->components())
            if (auto* f = dynamic_cast<RouteFollower*>(c.get())) f->followRoute(*route, at->transform().siblingIndex());
        return made;
    }
    return nullptr;
}

}  // namespace engine
