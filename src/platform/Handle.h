// Generation-checked handles. Every link that outlives a call (a field of a
// behaviour, a timer, a coroutine's owner) is a handle: a slot index plus the
// generation the slot had when the handle was taken. A destroyed object bumps
// the generation, so a stale handle resolves to nothing and never to whatever
// reused the slot.
#pragma once

#include <cstdint>
#include <functional>

namespace engine {

struct Handle {
    uint32_t index = 0;
    uint32_t gen = 0;  // 0 is never a live generation: a default handle is null
    bool isNull() const { return gen == 0; }
    bool operator==(const Handle& o) const { return index == o.index && gen == o.gen; }
    bool operator!=(const Handle& o) const { return !(*this == o); }
    uint64_t key() const { return (static_cast<uint64_t>(gen) << 32) | index; }
};

struct HandleHash {
    size_t operator()(const Handle& h) const { return std::hash<uint64_t>{}(h.key()); }
};

}  // namespace engine
