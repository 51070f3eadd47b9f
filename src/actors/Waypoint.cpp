/*
 * Switches off the point's own mesh renderer at start, if present.
 */
#include "actors/Waypoint.h"

#include "platform/render/MeshRenderer.h"

using namespace engine;

VT_REGISTER(Waypoint, 0) { c.base<PathPoint>(); }

void Waypoint::start() {
    if (MeshRenderer* r = getComponent<MeshRenderer>()) r->setEnabled(false);
}
