// Slot tables behind the engine's generation-checked ids (objects,
// components, timed sequences): a freed slot is reused, and retiring it bumps
// its generation so that an id taken before never resolves again.
// Generation 0 is never live: it stays the "null" id.
#pragma once

#include <cstdint>
#include <vector>

namespace engine::slots {

// Takes a free slot, or grows the table by one.
template <class Slot>
uint32_t take(std::vector<Slot>& table, std::vector<uint32_t>& freeList) {
    if (!freeList.empty()) {
        uint32_t idx = freeList.back();
        freeList.pop_back();
        return idx;
    }
    table.emplace_back();
    return static_cast<uint32_t>(table.size() - 1);
}

inline void retire(uint32_t& gen) {
    if (++gen == 0) gen = 1;
}

}  // namespace engine::slots
