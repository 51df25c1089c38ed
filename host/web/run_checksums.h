// Checksums of what a run shows and plays, for comparing two builds of the engine (native and
// WebAssembly): a 64-bit FNV-1a hash of every scanned-out frame (its size, its DAC indices and
// its palette) and one of all the samples, as little-endian 16-bit values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include "host/outputs/output.h"
#include "machine/board/scanout.h"

namespace gm {

class Fnv1a64 {
  public:
    void add(const uint8_t* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) value_ = (value_ ^ bytes[i]) * kPrime;
    }
    void addWord(uint32_t word) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                  static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
        add(bytes, sizeof bytes);
    }
    uint64_t value() const { return value_; }

  private:
    static constexpr uint64_t kPrime = 0x100000001B3ULL;
    uint64_t value_ = 0xCBF29CE484222325ULL;
};

uint64_t hashFrame(const IndexedFrame& frame);

// Prints "frame NUMBER TIME_TICKS WIDTHxHEIGHT HASH" for every retrace edge (as --frames lists
// them: not the power-on screen), and at the end "samples COUNT HASH".
class RunChecksums : public Output {
  public:
    explicit RunChecksums(std::FILE* out);
    void onFrame(const FrameView& frame) override;
    void onAudio(std::span<const int16_t> samples) override;
    void finish(Ticks endTime) override;

  private:
    std::FILE* out_;
    std::unique_ptr<IndexedFrame> scan_;
    Fnv1a64 samples_;
    int64_t sampleCount_ = 0;
};

} // namespace gm
