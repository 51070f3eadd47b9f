/*
 * Reads a material from data, either as a bare colour or as an object taken key by key. Bad values
 * are reported to the context, and reading goes on with the next key.
 */
#include "platform/render/Material.h"

#include "platform/render/Surfaces.h"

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
    // Only the keys present are touched, so a property the data leaves out keeps the value `out`
    // came in with.
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string& k = it.key();
        if (k == "color") FieldCodec<Color>::load(out.color, *it, ctx);
        else if (k == "texture") {
            if (it->is_null()) out.texture.clear();
            else FieldCodec<std::string>::load(out.texture, *it, ctx);
        } else if (k == "surface") {
            // Declared ahead of the chain because the lookup condition assigns it; the last branch
            // then stores the name already checked.
            std::string name;
            if (it->is_null()) out.surface.clear();
            else if (!it->is_string()) ctx.error(std::string("surface: expected a surface name, found ") + jsonTypeName(*it));
            else if (!Surfaces::find(name = it->get<std::string>()))
                ctx.error("unknown surface '" + name + "' (known: " + Surfaces::names() + ")");
            else out.surface = name;
        } else if (k == "emissive") FieldCodec<Color>::load(out.emissive, *it, ctx);
        else if (k == "shine") {
            // Both ends are allowed: 0 and 1 pass, while 1.2 is reported and leaves the shine as
            // it was.
            if (!it->is_number() || it->get<double>() < 0 || it->get<double>() > 1)
                ctx.error("shine: expected a number from 0 to 1, found " + it->dump());
            else out.shine = it->get<float>();
        } else if (k == "transparent") FieldCodec<bool>::load(out.transparent, *it, ctx);
        else ctx.error("unknown material property '" + k + "' (known: color, texture, surface, emissive, shine, transparent)");
    }
}

}  // namespace engine
