// Where each FM channel's wave is in its cycle, sample by sample, worked out from the register
// writes the chip gets: what no recording of the sound knows. An operator's phase advances each
// sample by (frequency number << block) / 2 times its multiplier (the chip's table, 1/2 to 15),
// halved again and cut to a whole step, and goes back to 0 when its key goes on after being off;
// the channel's two operators then repeat together with the channel's base period, the cycle of
// the largest common divisor of their multipliers. So a held note's wave is the same at every
// moment where the carrier (the second operator) has gone a whole number of base periods since
// its key went on, and those moments follow every change of pitch (the player's arpeggio and
// portamento rewrite the frequency with the phase going on). The chip's own vibrato (an
// operator's bit 6, depth by BDh bit 6) bends the step in eighths of its 8192-sample cycle, by the
// chip's sample count; the tracker counts samples as the host does, from the chip's power-on.
// A first operator that feeds back into itself (C0h-C8h bits 1-3) makes a wave of its own course
// that drifts against the cycle, which is said. In rhythm mode (BDh bit 5) channels 7 to 9 play
// drums and noise: no cycle is given for them.
// Integer arithmetic throughout.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "machine/fm/fm_chip.h"

namespace gm {

class ChannelPhases {
  public:
    // Changes of pitch kept per channel: several seconds of a tracker's writes every tick.
    static constexpr int kSegments = 512;
    // A moment, in 1/65536 of a sample.
    static constexpr int kFractionBits = 16;

    ChannelPhases();

    // Power-on: every register 0, no moment known.
    void reset();
    // A register write that takes effect from sample `sample` on (the chip has made the samples
    // before it); writes come in the order of their samples.
    void write(int64_t sample, uint8_t reg, uint8_t value);

    // The latest moment at or before `atQ16` at which channel `channel`'s carrier is `phase` into
    // a base period (0: starts one), at most `reachSamples` back; nothing where the channel has no
    // cycle there (no pitch, rhythm mode, or before the first write kept).
    std::optional<int64_t> latestCycleStart(int channel, int64_t atQ16, int64_t reachSamples,
                                            int64_t phase = 0) const;
    // How far into its base period the carrier is at sample `sample`, in the units of the period's
    // cycle; nothing without a cycle.
    std::optional<int64_t> phaseAt(int channel, int64_t sample) const;
    // The channel's pitch at sample `sample`: its base period in 1/65536 of a sample, and whether
    // its first operator feeds back into itself (then its wave is not the same at each start of
    // the period: the feedback makes its own course, and the wave drifts). Nothing without one.
    struct Pitch {
        int64_t periodQ16 = 0;
        bool feedback = false;
    };
    std::optional<Pitch> pitchAt(int channel, int64_t sample) const;
    // The first sample of one stretch of steady pitch (one segment: no new pitch, no key-on, no
    // feedback, a cycle) that holds all of samples [from, to], or nothing.
    std::optional<int64_t> steadyOver(int channel, int64_t from, int64_t to) const;
    // Whether the channel's pitch has been written since the reset.
    bool written(int channel) const { return channels_[static_cast<size_t>(channel)].count > 0; }
    // The first sample of the note playing at `sample` (its key-on was written just before it),
    // or nothing.
    std::optional<int64_t> keyOnBefore(int channel, int64_t sample) const;

  private:
    // From `start` until the next segment, the channel's pitch as it stands.
    struct Segment {
        int64_t start = 0;
        int64_t phaseBefore = 0; // the carrier's phase before sample `start` steps it
        uint32_t cycle = 0;      // carrier phase units in one base period; 0: no cycle
        uint16_t fnum = 0;
        uint8_t block = 0;
        uint8_t carrierFactor = 0; // the chip's doubled multiplier (1 for 1/2, 2 for 1, ... 30)
        uint8_t vibratoShift = 0;  // 0: the chip's deep vibrato, 1: its shallow one
        uint8_t feedback = 0;      // the first operator's, 0 to 7
        bool vibrato = false;      // the carrier's vibrato bit
        bool keyOn = false;        // the segment starts at a key-on: the phase from 0
    };
    struct Channel {
        std::vector<Segment> ring = std::vector<Segment>(kSegments);
        int64_t count = 0; // segments since the reset; the latest is count - 1
    };

    // The carrier's step at sample `sample` in `segment`.
    static uint32_t stepAt(const Segment& segment, int64_t sample);
    // The sum of the carrier's steps over samples [from, to) of `segment`.
    static int64_t stepsOver(const Segment& segment, int64_t from, int64_t to);
    // The carrier's phase after sample `sample` has stepped it (sample >= segment.start - 1).
    static int64_t phaseThrough(const Segment& segment, int64_t sample);
    // The channel's pitch from `sample` on, as the registers now stand.
    void changed(int channel, int64_t sample, bool keyOn);
    const Segment* segmentAt(const Channel& c, int64_t sample, int64_t* index) const;

    std::array<uint8_t, 256> regs_{};
    std::array<Channel, kFmChannels> channels_{};
};

} // namespace gm
