// A test host that presses and releases keys at chosen retrace edges and lets a test look at
// chosen frames.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

#include "machine/board/vga.h"
#include "machine/machine_host.h"

namespace gm {

class ScriptedHost : public MachineHost {
  public:
    // The scan code reaches the keyboard latch at this edge (edges count from 1).
    void keyAt(int64_t edge, uint8_t scanCode) { keys_.emplace(edge, scanCode); }
    void tapSpace(int64_t pressEdge, int64_t releaseEdge) {
        keyAt(pressEdge, kScanSpace);
        keyAt(releaseEdge, kScanSpace | kBreakBit);
    }
    // Copies the text page at this edge, before the key of the same edge is delivered.
    void keepTextAt(int64_t edge) { kept_[edge] = {}; }
    const std::array<uint8_t, kTextMemoryBytes>& textAt(int64_t edge) const { return kept_.at(edge); }

    std::function<void(const FrameView&)> onFrame;

    void onAudio(std::span<const int16_t>) override {}
    void onRetrace(const FrameView& frame) override {
        edge_ = frame.number;
        if (auto it = kept_.find(edge_); it != kept_.end()) it->second = frame.vga->textMemory;
        if (onFrame) onFrame(frame);
    }
    bool pollInput(Ticks, KeyboardController& keyboard) override {
        auto [first, last] = keys_.equal_range(edge_);
        for (auto it = first; it != last; ++it) keyboard.receive(it->second);
        return true;
    }
    int64_t edge() const { return edge_; }

  private:
    std::multimap<int64_t, uint8_t> keys_;
    std::map<int64_t, std::array<uint8_t, kTextMemoryBytes>> kept_;
    int64_t edge_ = 0;
};

} // namespace gm
