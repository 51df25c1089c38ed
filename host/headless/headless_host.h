// The headless host: no window, no audio device; the show runs as fast as the machine can
// compute it. Scripted keys reach the keyboard at their show times, and every frame, audio
// sample and FM write goes to the outputs plugged in (PNG frames, sound files, captures, video).
//
// With a stop time the show ends at the first retrace edge at or after it; the outputs get
// exactly what lies before it: the frames shown before that time, the samples rendered before
// it and the FM writes made before it.
//
// An output that fails (a full disk, say) gets nothing more and is not finished, so its owner's
// destroying it leaves its target as it was; the show stops at the next retrace edge and the
// other outputs are finished as whole, shorter files.
//
// With a start time (--from) the show runs ahead without writing, as the player runs ahead to a
// moment (host/player/show_player.h): the outputs' time starts there, with the screen on show at
// that moment and the FM chip's registers as they stand then (written at time 0, in register
// order), and frames keep the numbers they have in the show. The chip is left out up to a
// snapshot at least a lead before the start, and the sound from there to the start goes to the
// outputs as their lead (Output::onLeadIn), so that the sound they write from the start is the
// sound of the run from power-on, sample for sample.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/audio/resampler_lead.h"
#include "host/outputs/output.h"
#include "host/player/show_player.h"
#include "machine/board/pc_board.h"
#include "machine/board/vga.h"
#include "machine/machine_host.h"

namespace gm {

class HeadlessHost : public MachineHost {
  public:
    // The stop time, the scripted keys and the start time (the outputs start there) in `options`.
    explicit HeadlessHost(ShowPlayerOptions options = {});

    // An output; it must outlive the run.
    void addOutput(Output& output) { outputs_.push_back(&output); }
    // The least lead the chip runs before the start: what the resamplers need (FmResampler).
    static constexpr Ticks kSoundLead = (kResamplerLeadSamples + 1) * kFmSampleDivider;
    // A lead that reaches back to power-on: the chip is never left out.
    static constexpr Ticks kLeadFromPowerOn = std::numeric_limits<Ticks>::max();

    // Before the show starts, on its board, once the outputs are added: the screen at power-on is
    // on show until the first retrace edge. Gives the chip snapshot to leave the chip out to
    // (PcBoard::skipFmUntil), or null: the latest that holds for the run's keys and lies at
    // least `chipLead` before the start (the player's rule).
    const FmSnapshot* start(const PcBoard& board, Ticks chipLead = kSoundLead);
    // Whether the run came to its start time: its first frame there, or its outputs' start at 0.
    bool cameToStart() const { return from_ == 0 || framesDelivered_ > 0; }

    void onAudio(std::span<const int16_t> samples) override;
    void onChannelAudio(std::span<const FmChannelFrame> frames) override;
    void onRetrace(const FrameView& frame) override;
    bool pollInput(Ticks now, KeyboardController& keyboard) override;
    Ticks picturesSeenFrom() const override { return player_.picturesSeenFrom(); }
    void onFmWrite(Ticks time, uint8_t reg, uint8_t value) override;

    // Finishes every output that has not failed, once; `machineEnd` is the machine's clock at
    // the end (the run ends at the stop time when that came first).
    void finish(Ticks machineEnd);
    // Why outputs failed, one line each, in the order they failed.
    const std::vector<std::string>& failures() const { return failures_; }

    // Frames and samples that went to the outputs (those before the stop time).
    int64_t framesDelivered() const { return framesDelivered_; }
    int64_t samplesDelivered() const { return samplesDelivered_; }
    const ShowControl& control() const { return player_.control(); }
    // The run's key events as a key list that replays it.
    std::string keyList() const { return player_.keyList(); }

  private:
    template <class Call> void forEachOutput(Call call);
    // At the first event at or after the start time: the screen and the chip as they stand.
    void startClip();
    // Of `count` samples that follow the samples seen so far, those from the start time to the
    // stop time: where they begin among them and how many.
    std::pair<size_t, size_t> keptOf(size_t count) const;
    // The same for the lead: those from leadFrom_ to the start time.
    std::pair<size_t, size_t> leadOf(size_t count) const;
    ShowPlayer player_;
    Ticks from_ = 0;
    int64_t leadFrom_ = 0; // the first sample of the lead (the chip's own from there on)
    bool clipStarted_ = false;
    std::unique_ptr<VgaState> heldScreen_; // the screen on show before the start time
    std::array<uint8_t, 256> registers_{}; // the chip's registers written before the start time
    std::bitset<256> written_;
    int64_t samplesSeen_ = 0;
    std::vector<Output*> outputs_; // null once failed
    std::vector<std::string> failures_;
    int64_t framesDelivered_ = 0;
    int64_t samplesDelivered_ = 0;
};

} // namespace gm
