// The last few scanned-out frames with their show times, so that the window can present the
// frame belonging to the moment the sound card is playing while the machine computes ahead.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "machine/board/clock.h"
#include "machine/board/scanout.h"

namespace gm {

class FrameRing {
  public:
    static constexpr int kSlots = 8;

    struct Slot {
        int64_t number = 0; // the retrace edge's number; 0 while empty
        Ticks time = 0;
        IndexedFrame frame;
    };

    FrameRing();

    // The slot for the edge `number` at `time`, reusing the oldest; the caller fills its frame.
    IndexedFrame& store(int64_t number, Ticks time);
    // The latest stored frame at or before `time`; the oldest one if all are later; nullptr
    // while empty.
    const Slot* at(Ticks time) const;
    // The frame of edge `number` while it is still held; nullptr once it has been reused.
    const Slot* find(int64_t number) const;
    // Empties every slot: a run that goes on from a moment sought starts a ring of its own.
    void clear();

  private:
    std::unique_ptr<std::array<Slot, kSlots>> slots_;
};

} // namespace gm
