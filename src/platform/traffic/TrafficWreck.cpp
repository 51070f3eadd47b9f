/*
 * Stamps the time at which debris is enabled and keeps it on the traffic system's list while it
 * stays enabled.
 */
#include "platform/traffic/TrafficWreck.h"

#include "platform/Time.h"
#include "platform/traffic/TrafficSystem.h"

namespace engine {

VT_REGISTER(TrafficWreck, 0) { c.field("lifetime", &TrafficWreck::lifetime); }

void TrafficWreck::onEnable() {
    // Enabling it again restarts its time.
    since_ = Time::time();
    if (auto* s = TrafficSystem::get()) s->add(this);
}
void TrafficWreck::onDisable() {
    if (auto* s = TrafficSystem::get()) s->remove(this);
}

}  // namespace engine
