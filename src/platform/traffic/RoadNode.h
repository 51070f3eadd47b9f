// A point of the road network: the lanes leaving it are its `next` links,
// driven from this point to each of them. A node with several next points is
// a place where vehicles choose their way; a node with none ends the road
// (vehicles stop there). Nodes sit under the object that carries the
// RoadNetwork; nodes under a RoadJunction belong to that junction.
#pragma once

#include <vector>

#include "platform/Engine.h"

namespace engine {

class RoadNode : public Behaviour {
    VT_COMPONENT(RoadNode)
public:
    std::vector<Ref<RoadNode>> next;
};

}  // namespace engine
