/*
 * Registers the remembered spawn index and its setter by name.
 */
#include "core/SpawnLocation.h"

VT_REGISTER(SpawnLocation, 0) {
    c.field("spawnIndex", &SpawnLocation::spawnIndex);
    c.method("SetIndex", &SpawnLocation::SetIndex);
}
