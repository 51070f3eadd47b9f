// A picture by asset name. The renderer draws it from its file, or in the
// style the assets' picture table gives the name (PictureStyles); behaviours
// only compare and assign them.
#pragma once

#include <string>

#include "platform/Reflection.h"

namespace engine {

struct Sprite {
    std::string name;  // empty: no picture
    bool empty() const { return name.empty(); }
    bool operator==(const Sprite& o) const { return name == o.name; }
};

template <>
struct FieldCodec<Sprite> : PlainCopy<Sprite> {
    static void load(Sprite& out, const json& j, LoadContext& ctx) {
        if (j.is_null()) out.name.clear();
        else if (j.is_string()) out.name = j.get<std::string>();
        else ctx.error(std::string("expected a picture name, found ") + jsonTypeName(j));
    }
};

}  // namespace engine
