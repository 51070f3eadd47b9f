// A sound by asset name ("shot", "explosion", "footstep_left"). The audio
// system resolves the name to samples (synthesised presets until the game has
// recorded sounds) and knows each clip's length.
#pragma once

#include <string>

#include "platform/Reflection.h"

namespace engine {

struct SoundClip {
    std::string name;  // empty: no clip
    bool empty() const { return name.empty(); }
    bool operator==(const SoundClip& o) const { return name == o.name; }
    // Length in seconds (the audio system's clip library).
    float length() const;
};

template <>
struct FieldCodec<SoundClip> : PlainCopy<SoundClip> {
    static void load(SoundClip& out, const json& j, LoadContext& ctx) {
        if (j.is_null()) out.name.clear();
        else if (j.is_string()) out.name = j.get<std::string>();
        else ctx.error(std::string("expected a sound clip name, found ") + jsonTypeName(j));
    }
};

}  // namespace engine
