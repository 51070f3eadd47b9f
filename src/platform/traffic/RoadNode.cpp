/*
 * Registers the road node component with its links, `next`.
 */
#include "platform/traffic/RoadNode.h"

namespace engine {

VT_REGISTER(RoadNode, 0) { c.field("next", &RoadNode::next); }

}  // namespace engine
