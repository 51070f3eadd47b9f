// Scene-data codec for the widgets' small enums: a field takes either the
// value's name ("Radial", "WorldSpace") or its number, and anything else is
// an error that lists what is allowed.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/Reflection.h"

namespace engine {

template <class E>
struct NamedEnumCodec : PlainCopy<E> {
    static void loadWith(E& out, const json& j, LoadContext& ctx, std::initializer_list<const char*> names) {
        int n = static_cast<int>(names.size());
        std::string allowed;
        int i = 0;
        for (const char* name : names) {
            if (j.is_string() && j.get<std::string>() == name) {
                out = static_cast<E>(i);
                return;
            }
            allowed += (i ? ", " : "") + std::string("\"") + name + "\" (" + std::to_string(i) + ")";
            ++i;
        }
        if (j.is_number_integer()) {
            int64_t v = j.get<int64_t>();
            if (v >= 0 && v < n) {
                out = static_cast<E>(v);
                return;
            }
        }
        std::string found = j.is_string() ? "\"" + j.get<std::string>() + "\"" : j.is_number_integer() ? j.dump() : jsonTypeName(j);
        ctx.error("expected one of " + allowed + ", found " + found);
    }
};

}  // namespace engine

// Declares the codec of enum E with its value names, in order from 0.
#define VT_NAMED_ENUM(E, ...)                                                        \
    namespace engine {                                                               \
    template <>                                                                      \
    struct FieldCodec<E, void> : NamedEnumCodec<E> {                                 \
        static void load(E& out, const json& j, LoadContext& ctx) { loadWith(out, j, ctx, {__VA_ARGS__}); } \
    };                                                                               \
    }
