// A two-level hashed timing wheel for delayed calls, sequence waits and
// delayed destruction. Scheduling is O(1); collecting what falls due costs in
// proportion to the entries in the slots the clock passed over (about the
// number that fall due), never to the number pending. The fine level holds
// the next half minute in 1/128 s slots; the coarse level the next hour in
// 1 s slots, poured into the fine level as the clock approaches; anything
// later waits in a heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class TimerWheel {
public:
    struct Due {
        double at;
        uint64_t seq;
        uint32_t entry;
    };

    explicit TimerWheel(double slotSeconds = 1.0 / 128.0, uint32_t slotCount = 4096, double coarseSeconds = 1.0,
                        uint32_t coarseCount = 4096);

    // Adds an entry due at `at` (clock seconds) carrying `payload`; returns its id.
    uint32_t add(double at, uint64_t payload);
    // Cancelled entries are skipped and recycled lazily.
    void cancel(uint32_t id);
    bool alive(uint32_t id) const;
    uint64_t payload(uint32_t id) const { return entries_[id].payload; }
    double dueAt(uint32_t id) const { return entries_[id].at; }
    // Frees an entry that fired.
    void release(uint32_t id);
    // Puts an entry that fired back in, due at `at` (repeating timers keep their id).
    void reschedule(uint32_t id, double at);

    // Appends every live entry with at <= now, ordered by (at, insertion).
    // Entries added while the caller handles them are not included.
    void collect(double now, std::vector<Due>& out);

    size_t pending() const { return live_; }
    void clear();

private:
    struct Entry {
        double at = 0;
        uint64_t seq = 0;
        uint64_t payload = 0;
        bool alive = false;
        bool inWheel = false;
    };
    int64_t slotOf(double at) const;
    int64_t coarseOf(double at) const;
    void place(uint32_t id);

    double slotSeconds_;
    uint32_t slotCount_;
    std::vector<std::vector<uint32_t>> slots_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> free_;
    double coarseSeconds_;
    uint32_t coarseCount_;
    std::vector<std::vector<uint32_t>> coarse_;
    std::vector<std::pair<double, uint32_t>> far_;  // min-heap on time, beyond both levels
    int64_t cursor_ = 0;        // first fine slot not yet fully passed
    int64_t coarseCursor_ = 0;  // first coarse slot not yet poured into the fine level
    uint64_t nextSeq_ = 1;
    size_t live_ = 0;
};

}  // namespace engine
