/*
 * Registers the junction component with its one field, `maxWait`.
 */
#include "platform/traffic/RoadJunction.h"

namespace engine {

VT_REGISTER(RoadJunction, 0) { c.field("maxWait", &RoadJunction::maxWait); }

}  // namespace engine
