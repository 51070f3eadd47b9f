// How a surface looks: a colour, an optional texture by asset name or a
// procedural surface by name (Surfaces.h: "facade", "road", "grass"...,
// tinted by the colour), an emissive colour (drawn regardless of light:
// lamps, muzzle flashes), a shine (the strength of the sun's highlight: 0
// matte, 1 glossy paint or metal) and transparency (drawn after the opaque
// scene, blended by the colour's alpha).
//
// In data a material is an object
//   {"color": "#4a78b0", "surface": "facade", "emissive": [1, 0.6, 0.2], "shine": 0.6, "transparent": true}
// or just a colour ("#4a78b0", [r, g, b, a]).
#pragma once

#include <string>

#include "platform/Reflection.h"

namespace engine {

struct Material {
    Color color = Color::white();
    std::string texture;  // assets/textures/<name>.png; empty: none
    std::string surface;  // a procedural surface (Surfaces.h); empty: none
    Color emissive = Color::black();
    float shine = 0.25f;
    bool transparent = false;
    bool operator==(const Material& o) const {
        return color == o.color && texture == o.texture && surface == o.surface && emissive == o.emissive &&
               shine == o.shine && transparent == o.transparent;
    }
    // Drawn in the blended pass: marked transparent or with a colour alpha below 1.
    bool blended() const { return transparent || color.a < 0.999f; }
};

template <>
struct FieldCodec<Material> : PlainCopy<Material> {
    static void load(Material& out, const json& j, LoadContext& ctx);
};

}  // namespace engine
