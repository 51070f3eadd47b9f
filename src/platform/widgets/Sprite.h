// A picture by asset name ("skill_kick", "joystick_base"). The renderer finds
// or draws the picture by this name; the game only compares and assigns them.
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
