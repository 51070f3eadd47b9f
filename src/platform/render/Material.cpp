#include "platform/render/Material.h"

namespace engine {

void FieldCodec<Material>::load(Material& out, const json& j, LoadContext& ctx) {
    if (j.is_string() || j.is_array()) {
        FieldCodec<Color>::load(out.color, j, ctx);
        return;
    }
    if (!j.is_object()) {
        ctx.error(std::string("expected a material (an object or a colour), found ") + jsonTypeName(j));
        return;
    }
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        if (k == "color") FieldCodec<Color>::load(out.color, *it, ctx);
        else if (k == "texture") {
            if (it->is_null()) out.texture.clear();
            else FieldCodec<std::string>::load(out.texture, *it, ctx);
        } else if (k == "emissive") FieldCodec<Color>::load(out.emissive, *it, ctx);
        else if (k == "transparent") FieldCodec<bool>::load(out.transparent, *it, ctx);
        else ctx.error("unknown material property '" + k + "' (known: color, texture, emissive, transparent)");
    }
}

}  // namespace engine
