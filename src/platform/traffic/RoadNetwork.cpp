/*
 * Turns the road nodes below this object into nodes, lanes and junctions that refer to each other
 * by index, and answers questions about places along them. ensure() builds this graph on the first
 * query, and later queries reuse it until rebuild(); the vectors are mutable so that const queries
 * can fill them. cornerLength() decides how much of two lanes a curve takes, and pose() and
 * cornerRadiusOf() build on it.
 */
#include "platform/traffic/RoadNetwork.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/Log.h"
#include "platform/traffic/RoadJunction.h"
#include "platform/traffic/RoadNode.h"
#include "platform/traffic/TrafficSystem.h"

namespace engine {

VT_REGISTER(RoadNetwork, 0) { c.field("cornerRadius", &RoadNetwork::cornerRadius); }

namespace {
constexpr float kStraight = 0.035f;  // radians (2 degrees): a turn smaller than this is driven straight

std::string pathBelow(const Transform& t, const Transform& root) {
    std::string p = t.gameObject().name();
    for (const Transform* a = t.parent(); a && a != &root; a = a->parent()) p = a->gameObject().name() + "/" + p;
    return p;
}
}  // namespace

void RoadNetwork::onEnable() {
    if (auto* s = TrafficSystem::get()) s->add(this);
}
void RoadNetwork::onDisable() {
    if (auto* s = TrafficSystem::get()) s->remove(this);
}

// Builds at once. Indices and references obtained earlier may no longer fit, as the vectors are
// cleared and filled anew.
void RoadNetwork::rebuild() {
    built_ = false;
    ensure();
}

RoadJunction* RoadNetwork::junction(int i) const {
    ensure();
    return i >= 0 && i < static_cast<int>(junctions_.size()) ? junctions_[static_cast<size_t>(i)].get() : nullptr;
}

int RoadNetwork::nodeIndex(const RoadNode* n) const {
    ensure();
    for (size_t i = 0; i < nodeRefs_.size(); ++i)
        if (nodeRefs_[i].get() == n) return static_cast<int>(i);
    return -1;
}

int RoadNetwork::laneBetween(int from, int to) const {
    ensure();
    if (from < 0 || from >= static_cast<int>(nodes_.size())) return -1;
    for (int l : nodes_[static_cast<size_t>(from)].out)
        if (lanes_[static_cast<size_t>(l)].to == to) return l;
    return -1;
}

void RoadNetwork::ensure() const {
    if (built_) return;
    // Set before the work because laneBetween() below calls ensure() again, which would otherwise
    // recurse without end.
    built_ = true;
    nodes_.clear();
    lanes_.clear();
    junctions_.clear();
    nodeRefs_.clear();
    const Transform& root = transform();
    std::vector<RoadNode*> found = gameObject().getComponentsInChildren<RoadNode>(true);
    std::unordered_map<const RoadNode*, int> index;
    for (RoadNode* rn : found) {
        Node n;
        n.position = rn->transform().position();
        n.name = pathBelow(rn->transform(), root);
        // The nearest ancestor with a RoadJunction wins; the root itself is not looked at. A
        // junction gets its index when its first node is met, so one without nodes has none.
        for (const Transform* a = rn->transform().parent(); a && a != &root; a = a->parent()) {
            RoadJunction* j = a->gameObject().getComponent<RoadJunction>();
            if (!j) continue;
            auto it = std::find_if(junctions_.begin(), junctions_.end(), [j](const Ref<RoadJunction>& r) { return r.get() == j; });
            n.junction = static_cast<int>(it - junctions_.begin());
            if (it == junctions_.end()) junctions_.emplace_back(j);
            break;
        }
        index[rn] = static_cast<int>(nodes_.size());
        nodes_.push_back(std::move(n));
        nodeRefs_.emplace_back(rn);
    }
    // A second pass, because a link may lead to a node that comes later in `found`. found[i] and
    // nodes_[i] stand for the same node.
    for (size_t i = 0; i < found.size(); ++i) {
        for (size_t k = 0; k < found[i]->next.size(); ++k) {
            const RoadNode* to = found[i]->next[k].get();
            auto it = to ? index.find(to) : index.end();
            std::string where = "road network '" + gameObject().name() + "', node '" + nodes_[i].name + "', next " +
                                std::to_string(k);
            if (it == index.end()) {
                Log::error(where + ": the link leads to no road node of this network; the lane is left out");
                continue;
            }
            int j = it->second;
            if (laneBetween(static_cast<int>(i), j) >= 0) continue;
            Vec3 d = nodes_[static_cast<size_t>(j)].position - nodes_[i].position;
            float len = d.length();
            // Also catches a node linked to itself, and keeps the division below away from zero.
            if (len < 0.01f) {
                Log::error(where + ": the lane leads to a node at the same place; it is left out");
                continue;
            }
            Lane lane;
            lane.from = static_cast<int>(i);
            lane.to = j;
            lane.length = len;
            lane.dir = d / len;
            int ja = nodes_[i].junction, jb = nodes_[static_cast<size_t>(j)].junction;
            lane.junction = ja >= 0 && ja == jb ? ja : -1;
            int id = static_cast<int>(lanes_.size());
            lanes_.push_back(lane);
            nodes_[i].out.push_back(id);
            nodes_[static_cast<size_t>(j)].in.push_back(id);
        }
    }
}

float RoadNetwork::cornerLength(int a, int b) const {
    ensure();
    if (a < 0 || b < 0) return 0;
    const Lane& la = lanes_[static_cast<size_t>(a)];
    const Lane& lb = lanes_[static_cast<size_t>(b)];
    // Rounding can take the dot product of unit vectors just past 1, where acos gives NaN.
    float c = std::clamp(Vec3::dot(la.dir, lb.dir), -1.0f, 1.0f);
    if (std::acos(c) < kStraight) return 0;
    // The half-length limits keep the curves at a lane's two ends from overlapping: with radius 5,
    // lanes of 6 and 20 give 3.
    return std::min({cornerRadius, 0.5f * la.length, 0.5f * lb.length});
}

float RoadNetwork::cornerRadiusOf(int a, int b) const {
    float r = cornerLength(a, b);
    if (r <= 0) return 1e9f;
    const Lane& la = lanes_[static_cast<size_t>(a)];
    const Lane& lb = lanes_[static_cast<size_t>(b)];
    float turn = std::acos(std::clamp(Vec3::dot(la.dir, lb.dir), -1.0f, 1.0f));
    // A circle touching both lanes at distance r from the node has radius r / tan(turn / 2), so 5
    // for a right angle with r = 5. The limit of 3.1 keeps the half angle short of 90 degrees,
    // where the tangent has no bound.
    return r / std::tan(0.5f * std::min(turn, 3.1f));
}

RoadNetwork::Pose RoadNetwork::pose(int prev, int lane, int next, float s) const {
    ensure();
    Pose p;
    if (lane < 0 || lane >= static_cast<int>(lanes_.size())) return p;
    const Lane& l = lanes_[static_cast<size_t>(lane)];
    const Vec3 a = nodes_[static_cast<size_t>(l.from)].position, b = nodes_[static_cast<size_t>(l.to)].position;
    s = std::clamp(s, 0.0f, l.length);
    // A quadratic Bezier curve with the node as its middle control point, shared by two lanes: the
    // first covers t from 0 to 0.5, the second 0.5 to 1. With r = 5 on a lane of 20, s = 15 gives
    // 0 and s = 20 gives 0.5; s = 0 on the next lane gives 0.5 again, so position and heading meet
    // if both calls name each other's lane as neighbour.
    auto curve = [&p](const Vec3& p0, const Vec3& p1, const Vec3& p2, float t) {
        float u = 1 - t;
        p.position = p0 * (u * u) + p1 * (2 * u * t) + p2 * (t * t);
        Vec3 d = (p1 - p0) * (2 * u) + (p2 - p1) * (2 * t);
        p.heading = d.normalized();
    };
    float rin = cornerLength(prev, lane), rout = cornerLength(lane, next);
    if (rin > 0 && s < rin) {
        const Vec3 din = lanes_[static_cast<size_t>(prev)].dir;
        curve(a - din * rin, a, a + l.dir * rin, (rin + s) / (2 * rin));
    } else if (rout > 0 && s > l.length - rout) {
        const Vec3 dout = lanes_[static_cast<size_t>(next)].dir;
        curve(b - l.dir * rout, b, b + dout * rout, (s - (l.length - rout)) / (2 * rout));
    } else {
        p.position = a + l.dir * s;
        p.heading = l.dir;
    }
    return p;
}

// On false, lane is -1 and s is left as it was; this also happens when junction lanes are avoided
// and there are no others.
bool RoadNetwork::nearestLane(const Vec3& p, int& lane, float& s, bool avoidJunctions) const {
    ensure();
    float best = 1e30f;
    lane = -1;
    for (size_t i = 0; i < lanes_.size(); ++i) {
        const Lane& l = lanes_[i];
        if (avoidJunctions && l.junction >= 0) continue;
        const Vec3 a = nodes_[static_cast<size_t>(l.from)].position;
        // Projects p onto the lane and clamps to its ends, so a point past an end is measured to
        // the node. Rounded corners are ignored.
        float t = std::clamp(Vec3::dot(p - a, l.dir), 0.0f, l.length);
        float d = (a + l.dir * t - p).length();
        if (d < best) {
            best = d;
            lane = static_cast<int>(i);
            s = t;
        }
    }
    return lane >= 0;
}

}  // namespace engine
