#include "platform/TimerWheel.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace engine {

namespace {
bool farLater(const std::pair<double, uint32_t>& a, const std::pair<double, uint32_t>& b) { return a.first > b.first; }
}  // namespace

TimerWheel::TimerWheel(double slotSeconds, uint32_t slotCount)
    : slotSeconds_(slotSeconds), slotCount_(slotCount), slots_(slotCount) {}

int64_t TimerWheel::slotOf(double at) const { return static_cast<int64_t>(std::floor(at / slotSeconds_)); }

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
    int64_t s = std::max(slotOf(e.at), cursor_);
    if (s - cursor_ >= static_cast<int64_t>(slotCount_)) {
        far_.emplace_back(e.at, id);
        std::push_heap(far_.begin(), far_.end(), farLater);
        e.inWheel = false;
    } else {
        slots_[static_cast<size_t>(s % slotCount_)].push_back(id);
        e.inWheel = true;
    }
}

void TimerWheel::cancel(uint32_t id) {
    if (id >= entries_.size() || !entries_[id].alive) return;
    entries_[id].alive = false;
    --live_;
    // The slot or heap still lists it; it is recycled when the clock passes it.
}

bool TimerWheel::alive(uint32_t id) const { return id < entries_.size() && entries_[id].alive; }

void TimerWheel::release(uint32_t id) {
    Entry& e = entries_[id];
    if (e.alive) --live_;
    e.alive = false;
    free_.push_back(id);
}

void TimerWheel::collect(double now, std::vector<Due>& out) {
    size_t first = out.size();
    int64_t nowSlot = slotOf(now);
    // Bring far entries that are now inside the horizon into the wheel.
    while (!far_.empty() && far_.front().first < (nowSlot + static_cast<int64_t>(slotCount_)) * slotSeconds_) {
        std::pop_heap(far_.begin(), far_.end(), farLater);
        uint32_t id = far_.back().second;
        far_.pop_back();
        if (!entries_[id].alive) { free_.push_back(id); continue; }
        int64_t s = std::max(slotOf(entries_[id].at), cursor_);
        slots_[static_cast<size_t>(s % slotCount_)].push_back(id);
        entries_[id].inWheel = true;
    }
    int64_t last = std::min(nowSlot, cursor_ + static_cast<int64_t>(slotCount_) - 1);
    for (int64_t s = cursor_; s <= last; ++s) {
        auto& slot = slots_[static_cast<size_t>(s % slotCount_)];
        size_t keep = 0;
        for (size_t i = 0; i < slot.size(); ++i) {
            uint32_t id = slot[i];
            Entry& e = entries_[id];
            if (!e.alive) { free_.push_back(id); continue; }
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
    e.seq = nextSeq_++;
    place(id);
}

void TimerWheel::clear() {
    for (auto& s : slots_) s.clear();
    entries_.clear();
    free_.clear();
    far_.clear();
    live_ = 0;
}

}  // namespace engine
