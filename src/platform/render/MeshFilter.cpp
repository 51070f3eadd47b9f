/*
 * Resolves the shape name and size to a mesh, asking for it again only when either has changed
 * since the last call.
 */
#include "platform/render/MeshFilter.h"

#include "platform/Log.h"

namespace engine {

VT_REGISTER(MeshFilter, 0) {
    c.field("mesh", &MeshFilter::mesh);
    c.field("size", &MeshFilter::size);
}

const Mesh* MeshFilter::sharedMesh() {
    if (cached_ && cachedName_ == mesh && cachedSize_ == size) return cached_.get();
    cached_ = proceduralMesh(mesh, size);
    cachedName_ = mesh;
    cachedSize_ = size;
    // One message per component: `reported_` stays set, so a second unknown name gives nullptr
    // silently.
    if (!cached_ && !reported_) {
        reported_ = true;
        Log::error("object '" + gameObject().name() + "', component MeshFilter, field 'mesh': unknown mesh '" + mesh +
                   "' (known: box, sphere, capsule, cylinder, plane, disc); nothing is drawn");
    }
    return cached_.get();
}

}  // namespace engine
