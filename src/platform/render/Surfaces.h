// Procedural surfaces: the textures the scenery is drawn with, painted by
// code the first time they are asked for and kept for the run (no picture
// files). They are the layers of one texture array, so merged static
// scenery of many surfaces is still one draw call per batch.
//
// A material names a surface (`"surface": "facade"`); a surface gives the
// layer drawn on the sides of a shape and the one on its top and bottom,
// and how the layers are laid on the shape:
//   - tiled: the layer repeats every `tile` metres of the object (its own
//     axes, its scale included), a whole number of times across each face,
//     from the face's corner (windows line up with a building's edges and
//     its floors with the ground);
//   - across: the layer spans the object's narrower horizontal side once and
//     repeats along the longer one (a road: kerbs at both edges, the dashed
//     centre line in the middle).
//
// The alpha of a layer says how much of a texel takes the material's colour
// (1 everywhere on walls, 0 on window glass, which keeps its own colour and
// shines); the renderer draws it so.
#pragma once

#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/render/RenderBackend.h"

namespace engine {

struct SurfaceLayer {
    const char* name;
    Vec2 tile;  // metres of the object one repeat covers (across: v only)
};

struct Surface {
    std::string name;
    int sideLayer = 0, topLayer = 0;
    bool across = false;
};

class Surfaces {
public:
    static constexpr int kSize = 256;  // pixels of a layer's side

    // The layers in array order.
    static const std::vector<SurfaceLayer>& layers();
    // The painted pixels of layer `i` (painted on first use, then kept).
    static const Pixels& pixels(int i);
    // The surface of that name, or nullptr.
    static const Surface* find(const std::string& name);
    // The names, for error messages.
    static std::string names();
    // The layer that moves as water does.
    static int waterLayer();

    // Texture coordinates of a vertex of a shape drawn with `surface`: the
    // vertex at `p` with normal `n` (the mesh's own space, scaled by
    // `scale`, the object's scale) on a mesh whose scaled bounds are
    // `lo`..`hi`. Gives the layer through *layer.
    static Vec2 uv(const Surface& surface, Vec3 p, Vec3 n, Vec3 lo, Vec3 hi, float* layer);
};

}  // namespace engine
