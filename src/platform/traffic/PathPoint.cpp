/*
 * Enters a path point in the TrafficSystem's list while it is enabled and takes it out when
 * disabled.
 */
#include "platform/traffic/PathPoint.h"

#include "platform/traffic/TrafficSystem.h"

namespace engine {

VT_REGISTER(PathPoint, 0) {}

void PathPoint::onEnable() {
    if (auto* s = TrafficSystem::get()) s->add(this);
}
void PathPoint::onDisable() {
    if (auto* s = TrafficSystem::get()) s->remove(this);
}

}  // namespace engine
