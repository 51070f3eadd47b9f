// The lanes of a scene as a directed graph: the RoadNode objects below this
// one are its points, their `next` links its lanes, RoadJunction objects
// group the points of a crossing (docs/DATA_FORMAT.md, "Roads and traffic").
// The graph is read from the nodes the first time it is needed (nodes are
// scenery: moving them later takes a rebuild()).
//
// Vehicles drive lanes at their centre line. Where one lane turns into the
// next, the corner is rounded: the path leaves the first lane `cornerRadius`
// before the point (at most half of either lane) and joins the second as far
// after it, along a smooth curve, so a vehicle's position and heading follow
// from its lane and the distance it has driven along it.
#pragma once

#include <string>
#include <vector>

#include "platform/Engine.h"

namespace engine {

class RoadNode;
class RoadJunction;

class RoadNetwork : public Behaviour {
    VT_COMPONENT(RoadNetwork)
public:
    float cornerRadius = 5.0f;  // how far before and after a turning point the curve begins and ends

    struct Node {
        Vec3 position;
        int junction = -1;       // index into junctions(), or -1
        std::vector<int> out;    // lanes leaving it
        std::vector<int> in;     // lanes arriving at it
        std::string name;        // the node's object path (messages)
    };
    struct Lane {
        int from = -1, to = -1;  // nodes
        float length = 0;
        Vec3 dir;                // unit, from -> to
        int junction = -1;       // a lane between two points of one junction crosses it
    };
    struct Pose {
        Vec3 position;
        Vec3 heading;  // unit
    };

    void onEnable() override;
    void onDisable() override;

    // Reads the nodes again (after they were added, moved or relinked).
    void rebuild();
    const std::vector<Node>& nodes() const { ensure(); return nodes_; }
    const std::vector<Lane>& lanes() const { ensure(); return lanes_; }
    int junctionCount() const { ensure(); return static_cast<int>(junctions_.size()); }
    RoadJunction* junction(int i) const;
    // The node of a RoadNode component of this network, or -1.
    int nodeIndex(const RoadNode* n) const;
    // The lane from node `from` to node `to`, or -1.
    int laneBetween(int from, int to) const;

    // Half the length of the curve joining lane a to lane b (0 when b goes
    // straight on from a, or either is -1): the curve takes this much of the
    // end of a and of the start of b.
    float cornerLength(int a, int b) const;
    // Radius of that curve (a huge number when there is none).
    float cornerRadiusOf(int a, int b) const;
    // Where a vehicle is and which way it faces `s` metres along `lane`,
    // having come from `prev` and going on to `next` (either may be -1).
    Pose pose(int prev, int lane, int next, float s) const;
    // The point of any lane nearest to p (junction lanes are skipped when
    // `avoidJunctions`); false when the network has no lane.
    bool nearestLane(const Vec3& p, int& lane, float& s, bool avoidJunctions = true) const;

private:
    void ensure() const;
    mutable bool built_ = false;
    mutable std::vector<Node> nodes_;
    mutable std::vector<Lane> lanes_;
    mutable std::vector<Ref<RoadJunction>> junctions_;
    mutable std::vector<Ref<RoadNode>> nodeRefs_;
};

}  // namespace engine
