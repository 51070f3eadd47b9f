/*
 * Keeps each timer as an Entry whose index is its id, while the slots and the heap list ids only.
 * place() picks the level by distance from the cursors; collect() moves ids inward as the clock
 * advances, then scans the fine slots for what is due. A collected id is in no slot any more, so
 * the caller ends it with release() or puts it back with reschedule().
 */
#include "platform/TimerWheel.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace engine {

namespace {
// The standard heap functions keep the greatest element in front; comparing the other way round
// puts the earliest time there.
bool farLater(const std::pair<double, uint32_t>& a, const std::pair<double, uint32_t>& b) { return a.first > b.first; }
}  // namespace

TimerWheel::TimerWheel(double slotSeconds, uint32_t slotCount, double coarseSeconds, uint32_t coarseCount)
    : slotSeconds_(slotSeconds), slotCount_(slotCount), slots_(slotCount), coarseSeconds_(coarseSeconds),
      coarseCount_(coarseCount), coarse_(coarseCount) {}

int64_t TimerWheel::slotOf(double at) const { return static_cast<int64_t>(std::floor(at / slotSeconds_)); }
int64_t TimerWheel::coarseOf(double at) const { return static_cast<int64_t>(std::floor(at / coarseSeconds_)); }

uint32_t TimerWheel::add(double at, uint64_t payload) {
    uint32_t id;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        id = static_cast<uint32_t>(entries_.size());
        entries_.emplace_back();
    }
    Entry& e = entries_[id];
    e.at = at;
    e.seq = nextSeq_++;
    e.payload = payload;
    e.alive = true;
    e.inWheel = false;
    ++live_;
    place(id);
    return id;
}

void TimerWheel::place(uint32_t id) {
    Entry& e = entries_[id];
    // A time already past goes into the cursor's slot, because the scan does not return to earlier
    // ones.
    int64_t s = std::max(slotOf(e.at), cursor_);
    if (s - cursor_ < static_cast<int64_t>(slotCount_)) {
        slots_[static_cast<size_t>(s % slotCount_)].push_back(id);
        e.inWheel = true;
        return;
    }
    int64_t c = std::max(coarseOf(e.at), coarseCursor_);
    if (c - coarseCursor_ < static_cast<int64_t>(coarseCount_)) {
        coarse_[static_cast<size_t>(c % coarseCount_)].push_back(id);
        e.inWheel = true;
        return;
    }
    far_.emplace_back(e.at, id);
    std::push_heap(far_.begin(), far_.end(), farLater);
    e.inWheel = false;
}

void TimerWheel::cancel(uint32_t id) {
    if (id >= entries_.size() || !entries_[id].alive) return;
    entries_[id].alive = false;
    --live_;
    // The slot or heap still lists it; it is recycled when the clock passes it.
}

// Ids are reused, so an old id may answer for a newer entry.
bool TimerWheel::alive(uint32_t id) const { return id < entries_.size() && entries_[id].alive; }

void TimerWheel::release(uint32_t id) {
    Entry& e = entries_[id];
    // An entry cancelled after it was collected has already left the count, but still needs this
    // call to free its id.
    if (e.alive) --live_;
    e.alive = false;
    free_.push_back(id);
}

void TimerWheel::collect(double now, std::vector<Due>& out) {
    size_t first = out.size();
    int64_t nowSlot = slotOf(now);
    // The fine level will cover up to here once the cursor reaches `now`.
    const double fineEnd = static_cast<double>(std::max(nowSlot, cursor_) + static_cast<int64_t>(slotCount_)) * slotSeconds_;
    const int64_t oldCursor = cursor_;
    // place() measures from cursor_, so it moves forward for the pouring and back for the scan. At
    // now = 1.0 with the old cursor at 0, an entry for 32.5 s (slot 4160) would be 4160 slots
    // away, too far for 4096; from slot 128 it is 4032 and fits.
    cursor_ = std::max(cursor_, std::min(nowSlot, oldCursor + static_cast<int64_t>(slotCount_) - 1));
    // Pour coarse slots that now lie wholly inside the fine level's reach.
    while (static_cast<double>(coarseCursor_ + 1) * coarseSeconds_ <= fineEnd) {
        auto& cs = coarse_[static_cast<size_t>(coarseCursor_ % coarseCount_)];
        std::vector<uint32_t> moving;
        moving.swap(cs);
        ++coarseCursor_;
        for (uint32_t id : moving) {
            if (!entries_[id].alive) { free_.push_back(id); continue; }
            place(id);
        }
    }
    // Bring far entries that are now inside the coarse level's reach.
    const double coarseEnd = static_cast<double>(coarseCursor_ + static_cast<int64_t>(coarseCount_)) * coarseSeconds_;
    // The strict comparison guarantees that place() finds room in a wheel level, so an entry taken
    // off the heap does not return to it and the loop ends.
    while (!far_.empty() && far_.front().first < coarseEnd) {
        std::pop_heap(far_.begin(), far_.end(), farLater);
        uint32_t id = far_.back().second;
        far_.pop_back();
        if (!entries_[id].alive) { free_.push_back(id); continue; }
        place(id);
    }
    cursor_ = oldCursor;
    int64_t last = std::min(nowSlot, cursor_ + static_cast<int64_t>(slotCount_) - 1);
    for (int64_t s = cursor_; s <= last; ++s) {
        auto& slot = slots_[static_cast<size_t>(s % slotCount_)];
        size_t keep = 0;
        for (size_t i = 0; i < slot.size(); ++i) {
            uint32_t id = slot[i];
            Entry& e = entries_[id];
            if (!e.alive) { free_.push_back(id); continue; }
            // The time decides, not the slot: the 32.5 s entry sits at index 4160 % 4096 = 64,
            // within a scan of slots 0 to 128, and has to stay.
            if (e.at <= now) {
                out.push_back({e.at, e.seq, id});
                e.inWheel = false;
            } else {
                slot[keep++] = id;
            }
        }
        slot.resize(keep);
    }
    // The slot holding `now` may still have later entries: keep it as the cursor.
    cursor_ = std::max(cursor_, nowSlot);
    std::sort(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(),
              [](const Due& a, const Due& b) { return a.at != b.at ? a.at < b.at : a.seq < b.seq; });
}

void TimerWheel::reschedule(uint32_t id, double at) {
    Entry& e = entries_[id];
    if (!e.alive) return;
    e.at = at;
    // A fresh number puts a repeating timer behind entries already waiting for the same time.
    e.seq = nextSeq_++;
    place(id);
}

void TimerWheel::clear() {
    for (auto& s : slots_) s.clear();
    for (auto& s : coarse_) s.clear();
    // Ids start from 0 again, so those handed out earlier must be dropped.
    entries_.clear();
    free_.clear();
    far_.clear();
    live_ = 0;
}

}  // namespace engine
