// The AdLib-compatible FM card: 388h selects a register (and reads the status), 389h writes
// the selected register. Every write reaches the chip at its own virtual time: the chip first
// renders the samples due up to that moment, so audio is sample-exact in every run. The card
// hands its samples to the host in pieces, in order and without gaps; it tells the host of
// every register write too. With its channel taps on, each piece of the mix comes with each
// channel's signal beside every sample, as the chip gave them (before the capacitor below).
// The card's output passes a coupling capacitor, so what leaves it carries no DC: the chip's
// half-wave waveforms would otherwise sit the whole mix off centre.
// Not emulated: the chip's two timers and their status flags (the status always reads 06h).
//
// Nothing the program reads depends on the chip, so a run may leave the chip out up to a
// retrace edge whose chip state it knows from another run of the same show (a snapshot):
// until then the card takes the writes without passing them on and renders silence (and
// silent channels), at that edge the chip takes the snapshot's state, and from there on its
// samples are those of the run the snapshot came from.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "machine/board/clock.h"
#include "machine/fm/fm_chip.h"
#include "machine/machine_host.h"

namespace gm {

inline constexpr uint16_t kFmAddressStatus = 0x388;
inline constexpr uint16_t kFmData = 0x389;
inline constexpr uint8_t kFmIdleStatus = 0x06;

// A one-pole high-pass at about 10 Hz at the chip's rate, in fixed point so every run gives
// the same samples: y[n] = x[n] - x[n-1] + a * y[n-1], a = 65453 / 65536.
struct CouplingCapacitor {
    static constexpr int64_t kPoleQ16 = 65453;
    int32_t previousIn = 0;
    int64_t previousOutQ16 = 0;

    // One sample through: the output in 1/65536ths, not yet rounded down or clamped.
    int64_t stepQ16(int32_t in) {
        previousOutQ16 = (int64_t{in - previousIn} << 16) + ((kPoleQ16 * previousOutQ16) >> 16);
        previousIn = in;
        return previousOutQ16;
    }
    void apply(int16_t* samples, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            const int64_t out = stepQ16(samples[i]) >> 16;
            samples[i] = static_cast<int16_t>(out > 32767 ? 32767 : (out < -32768 ? -32768 : out));
        }
    }
};

// The card's state: the selected register, the samples rendered so far and those not yet
// handed out, and the output capacitor's charge.
struct FmCardState {
    uint8_t selectedRegister = 0;
    int64_t samplesRendered = 0; // samples rendered since power-on
    std::array<int16_t, 4096> pending{};
    size_t pendingCount = 0;
    CouplingCapacitor output;
};

// The chip at one retrace edge of a run: what a run needs to go on from there with the same
// samples. Taken after the edge's samples have been handed out.
struct FmSnapshot {
    int64_t edge = 0; // the retrace edge's number, counted from 1 at power-on
    Ticks time = 0;
    std::vector<uint8_t> chip;
    CouplingCapacitor output;
};

// What takes the chip's snapshots along a run (the board; in tests, a stand-in), so that whoever
// keeps them needs nothing else of the machine.
class FmSnapshotSource {
  public:
    virtual ~FmSnapshotSource() = default;
    // The chip at the latest retrace edge; false where its core cannot save its state.
    virtual bool snapshotFm(FmSnapshot& out) const = 0;
};

class FmCard {
  public:
    explicit FmCard(MachineHost& host) : host_(host) {}
    FmCard(const FmCard&) = delete;
    FmCard& operator=(const FmCard&) = delete;

    // Puts a chip on the card and resets it to its power-on state; null leaves the card silent.
    // The channel taps stay on only if the new chip can give its channels.
    void plug(FmChip* chip);
    // Each channel's signal to the host beside the mix (MachineHost::onChannelAudio), or not.
    // False, and the taps off, when the chip's core cannot give them. Samples rendered but not
    // yet handed out when the taps go on come with silent channels.
    bool tapChannels(bool on);
    bool channelsTapped() const { return tapped_; }

    // The card decodes 388h (status) for reading and 388h/389h for writing.
    std::optional<uint8_t> in(uint16_t port) const;
    void out(uint16_t port, uint8_t value, Ticks now);

    // Renders the samples due by time t, handing out the buffer whenever it fills.
    void renderTo(Ticks t);
    // Hands the host the samples rendered but not yet handed out.
    void flush();

    const FmCardState& state() const { return state_; }

    // The chip as it stands at retrace edge `edge` (at `time`), once its samples are handed out;
    // false where the chip's core cannot save its state.
    bool snapshot(int64_t edge, Ticks time, FmSnapshot& out) const;
    // Leaves the chip out until the snapshot's edge and takes its state there (see above).
    void skipChipUntil(const FmSnapshot& snapshot) { skipUntil_ = &snapshot; }
    bool skippingChip() const { return skipUntil_ != nullptr; }
    // At every retrace edge, after its samples: the chip takes the state it skips to, there.
    // False when the run did not come to that edge as the snapshot's did, or the chip would not
    // take the state; the chip then stays silent.
    bool atRetrace(int64_t edge, Ticks time);

  private:
    MachineHost& host_;
    SilentFmChip silentChip_;
    FmChip* chip_ = &silentChip_;
    FmCardState state_;
    const FmSnapshot* skipUntil_ = nullptr;
    bool tapped_ = false;
    std::vector<FmChannelFrame> pendingChannels_; // beside state_.pending, while tapped
};

} // namespace gm
