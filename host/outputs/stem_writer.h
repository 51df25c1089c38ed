// --stems DIR: each FM channel's sound in a WAV file of its own, DIR/channel-1.wav to
// channel-9.wav (the chip's channels counted from 1), made from the signals the card taps
// beside the mix (MachineHost::onChannelAudio) and written as --wav writes the mix: the same
// format, rate and length, each through a resampler of its own of the same kind. A channel that
// is silent the whole run (every sample zero) gets no file; which those are is known at the end,
// so every stem is written under its temporary name as the show goes, and the silent ones'
// files are dropped when it ends. The folder must be new or empty.
//
// How the stems sum to the mix. The card passes the sum of the channels through its coupling
// capacitor, which rounds its output down; a capacitor for each channel would round each on its
// own, and their sum would fall short of the mix by up to a step per stem. So stem n is the
// capacitor's output for channels 1 to n less its output for channels 1 to n - 1 (a capacitor
// on each partial sum): the same filter for every channel, off from a capacitor of the
// channel's own only by that rounding (a step, now and then two), and at the chip's rate the
// stems sum exactly to what the card's capacitor gives, as long as the mix stays within 16 bits
// (where the chip or the capacitor clamps the mix, the stems go on unclamped). A silent channel
// leaves its partial sum as it was, so its stem is silent too.
// Each resampler is a filter that is linear in integers, its output rounded to the nearest step,
// off by at most half a step (and by under 2^-15 of a step from its interpolation between filter
// phases). So with k stems written, the stems summed differ from the mix WAV by less than
// (k + 1) / 2 + (k + 1) * 2^-15 in every sample: by at most floor((k + 1) / 2), 5 with nine
// stems (stemSumBound).
// With --from the stems' capacitors and resamplers take the lead before the start
// (Output::onLeadIn): a lead from power-on charges the capacitors as the run from power-on does,
// so that the stems from the start are that run's, sample for sample. (The capacitors' charge is
// the whole show's sound before: no lead shorter than that sets it, so the chip must run from
// power-on for them.) A channel counts as silent when its stem is silent from the start on.
//
// Without a folder (the page's saving engine), each stem goes into a sink its owner gives, and a
// silent channel's sink is let go of without being closed.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/outputs/music_tags.h"
#include "host/outputs/output.h"
#include "host/outputs/output_folder.h"
#include "host/outputs/wav_writer.h"
#include "machine/fm/fm_card.h"
#include "machine/fm/fm_chip.h"

namespace gm {

// The most the sum of `stems` stems' samples differs from the mix WAV's sample (see above).
constexpr int stemSumBound(int stems) { return (stems + 1) / 2; }

class StemWriter final : public Output {
  public:
    // Creates the folder if needed and starts every stem's file; throws OutputError when it
    // cannot, or when the folder holds anything. The tags are the mix's; each stem's title
    // names its channel. Destroyed unfinished, it leaves no stem, and no folder it made.
    explicit StemWriter(const std::string& folder, const MusicTags& tags = {});
    // The sink of channel n's stem (counted from 1).
    using StemSinks = std::function<std::unique_ptr<ByteSink>(int channel)>;
    // Each stem into the sink `sinks` gives for its channel, in channel order.
    explicit StemWriter(const StemSinks& sinks, const MusicTags& tags = {});
    ~StemWriter() override;
    StemWriter(const StemWriter&) = delete;
    StemWriter& operator=(const StemWriter&) = delete;

    void onChannelAudio(std::span<const FmChannelFrame> frames) override { filter(frames, false); }
    void onLeadIn(const SoundLead& lead) override;
    void onLeadChannelAudio(std::span<const FmChannelFrame> frames) override { filter(frames, true); }
    // Finishes the stems of the channels that sounded and drops the others' files. Should one
    // fail, the others go too: the folder holds all of the run's stems or none.
    void finish(Ticks endTime) override;

    // After finish: the channels (counted from 1) silent the whole run, which have no file.
    const std::vector<int>& silentChannels() const { return silent_; }

    // "channel-3.wav" for channel 3 (counted from 1).
    static std::string stemFileName(int channel);

  private:
    void startStems(const StemSinks& sinks, const MusicTags& tags);
    // Through the capacitors into each stem's resampler; counted as sounding unless the lead's.
    void filter(std::span<const FmChannelFrame> frames, bool lead);

    std::optional<OutputFolder> folder_; // none: the stems go into their owner's sinks
    std::array<std::unique_ptr<WavWriter>, kFmChannels> stems_;
    std::array<CouplingCapacitor, kFmChannels> partialSums_{}; // channels 1 to n, for each n
    std::array<bool, kFmChannels> sounded_{};
    std::array<std::vector<int16_t>, kFmChannels> blocks_; // one block of each stem at the chip's rate
    std::vector<int> silent_;
};

// The line that names the channels without a file, e.g. "stems: channels 7, 8 and 9 are silent
// in this run; no file written for them"; empty when every channel sounded.
std::string silentStemsLine(const std::vector<int>& silentChannels);

} // namespace gm
