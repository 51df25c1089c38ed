// Helpers for the graphics scene tests: the start-up tables as the driver loads them, and a
// host that holds or releases the space bar at given retrace edges.
#pragma once

#include <cstdint>

#include "data/start_tables.h"
#include "driver/demo.h"
#include "machine/machine.h"

namespace gm::testing {

inline StartTables loadedTables() {
    NullHost host;
    Machine machine(host);
    ShowEvents events;
    Demo demo(machine, events);
    demo.startUp();
    return demo.tables;
}

// Presses the space bar at edge pressAtEdge and releases it at edge releaseAtEdge (counted from
// the machine's power-on, 1 for the first); -1 for never.
class SpaceScriptHost : public MachineHost {
  public:
    int64_t pressAtEdge = -1;
    int64_t releaseAtEdge = -1;

    void onAudio(std::span<const int16_t>) override {}
    void onRetrace(const FrameView& frame) override { edges_ = frame.number; }
    bool pollInput(Ticks, KeyboardController& keyboard) override {
        if (edges_ == pressAtEdge) keyboard.receive(kScanSpace);
        if (edges_ == releaseAtEdge) keyboard.receive(kScanSpace | kBreakBit);
        return true;
    }
    int64_t edges() const { return edges_; }

  private:
    int64_t edges_ = 0;
};

} // namespace gm::testing
