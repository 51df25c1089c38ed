/*
 * Keeps frames in a fixed array indexed by edge number modulo its size, so storing overwrites and
 * lookups check the number held.
 */
#include "host/pacing/frame_ring.h"

namespace gm {

FrameRing::FrameRing() : slots_(std::make_unique<std::array<Slot, kSlots>>()) {}

IndexedFrame& FrameRing::store(int64_t number, Ticks time) {
    // With 8 slots, edge 11 goes to slot 3 and replaces edge 3.
    Slot& slot = (*slots_)[static_cast<size_t>(number % kSlots)];
    slot.number = number;
    slot.time = time;
    return slot.frame;
}

const FrameRing::Slot* FrameRing::at(Ticks time) const {
    const Slot* best = nullptr;
    const Slot* oldest = nullptr;
    for (const Slot& slot : *slots_) {
        if (slot.number == 0) continue;
        if (oldest == nullptr || slot.number < oldest->number) oldest = &slot;
        if (slot.time <= time && (best == nullptr || slot.number > best->number)) best = &slot;
    }
    return best != nullptr ? best : oldest;
}

const FrameRing::Slot* FrameRing::find(int64_t number) const {
    const Slot& slot = (*slots_)[static_cast<size_t>(number % kSlots)];
    // Empty slots hold 0, so without the first test edge 0 could match one.
    return number > 0 && slot.number == number ? &slot : nullptr;
}

void FrameRing::clear() {
    // Old times and pictures stay in place; number 0 alone makes lookups skip them.
    for (Slot& slot : *slots_) slot.number = 0;
}

} // namespace gm
