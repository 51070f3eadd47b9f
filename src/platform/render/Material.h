// How a surface looks: a colour, an optional texture by asset name, an
// emissive colour (drawn regardless of light: lamps, muzzle flashes) and
// transparency (drawn after the opaque scene, blended by the colour's alpha).
//
// In data a material is an object
//   {"color": "#4a78b0", "texture": "brick", "emissive": [1, 0.6, 0.2], "transparent": true}
// or just a colour ("#4a78b0", [r, g, b, a]).
#pragma once

#include <string>

#include "platform/Reflection.h"

namespace engine {

struct Material {
    Color color = Color::white();
    std::string texture;  // assets/textures/<name>.png; empty: none
    Color emissive = Color::black();
    bool transparent = false;
    bool operator==(const Material& o) const {
        return color == o.color && texture == o.texture && emissive == o.emissive && transparent == o.transparent;
    }
    // Drawn in the blended pass: marked transparent or with a colour alpha below 1.
    bool blended() const { return transparent || color.a < 0.999f; }
};

template <>
struct FieldCodec<Material> : PlainCopy<Material> {
    static void load(Material& out, const json& j, LoadContext& ctx);
};

}  // namespace engine
