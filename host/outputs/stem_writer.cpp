/*
 * Splits the channels' signals into one WAV per channel. filter() runs the running sums of each
 * frame through a capacitor each, takes the differences between neighbouring outputs and passes
 * them on in blocks to the WavWriters. Lead audio takes the same path and moves the same
 * capacitors, but does not mark a channel as sounded. finish() reads those marks to choose which
 * stems to complete and which to drop, so it must come after all the audio.
 */
#include "host/outputs/stem_writer.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "host/common/stop_signals.h"
#include "host/outputs/output_error.h"

namespace gm {

namespace {

namespace fs = std::filesystem;

// Samples of each stem converted at a time.
constexpr size_t kBlockSamples = 4096;

// A stem is the difference of two capacitor outputs and can leave 16 bits: 30000 - (-10000) =
// 40000 becomes 32767 instead of wrapping round.
int16_t clamped(int64_t sample) { return static_cast<int16_t>(std::clamp<int64_t>(sample, -32768, 32767)); }

} // namespace

std::string StemWriter::stemFileName(int channel) { return "channel-" + std::to_string(channel) + ".wav"; }

StemWriter::StemWriter(const std::string& folder, const MusicTags& tags) {
    folder_.emplace(folder, "stems");
    std::error_code error;
    // On an error is_empty gives false, so a folder that cannot be read is refused too.
    if (!fs::is_empty(folder, error))
        throw OutputError("the stems folder " + folder + " is not empty; choose a new or empty folder");
    startStems(
        [this](int channel) {
            return std::make_unique<OutputFile>((fs::path(folder_->path()) / stemFileName(channel)).string());
        },
        tags);
}

StemWriter::StemWriter(const StemSinks& sinks, const MusicTags& tags) { startStems(sinks, tags); }

void StemWriter::startStems(const StemSinks& sinks, const MusicTags& tags) {
    for (size_t c = 0; c < stems_.size(); ++c) {
        const int channel = static_cast<int>(c) + 1;
        MusicTags stemTags = tags;
        // The title "Moon" gives "Moon, channel 1"; an empty one gives "channel 1".
        stemTags.title = (tags.title.empty() ? "" : tags.title + ", ") + "channel " + std::to_string(channel);
        stems_[c] = std::make_unique<WavWriter>(sinks(channel), stemTags);
        blocks_[c].resize(kBlockSamples);
    }
}

// Members are destroyed in reverse order, so the stems let go of their temporary files before
// folder_ goes.
StemWriter::~StemWriter() = default;

void StemWriter::onLeadIn(const SoundLead& lead) {
    for (const std::unique_ptr<WavWriter>& stem : stems_) stem->onLeadIn(lead);
}

void StemWriter::filter(std::span<const FmChannelFrame> frames, bool lead) {
    for (size_t at = 0; at < frames.size(); at += kBlockSamples) {
        const size_t count = std::min(kBlockSamples, frames.size() - at);
        for (size_t i = 0; i < count; ++i) {
            const FmChannelFrame& frame = frames[at + i];
            int32_t partialSum = 0;
            int64_t below = 0; // the capacitor's output for the channels before this one
            for (size_t c = 0; c < frame.size(); ++c) {
                partialSum += frame[c];
                const int64_t upTo = partialSums_[c].stepQ16(partialSum) >> 16;
                blocks_[c][i] = clamped(upTo - below);
                // The next channel subtracts this, so the differences cancel: outputs 100, 97, 97
                // give stems 100, -3, 0, which sum to 97.
                below = upTo;
            }
        }
        for (size_t c = 0; c < stems_.size(); ++c) {
            const std::span<const int16_t> block(blocks_[c].data(), count);
            if (lead) {
                stems_[c]->onLeadAudio(block);
                continue;
            }
            sounded_[c] =
                sounded_[c] || std::any_of(block.begin(), block.end(), [](int16_t s) { return s != 0; });
            stems_[c]->onAudio(block);
        }
    }
}

void StemWriter::finish(Ticks endTime) {
    std::vector<fs::path> written;
    try {
        for (size_t c = 0; c < stems_.size(); ++c) {
            const int channel = static_cast<int>(c) + 1;
            if (!sounded_[c]) {
                silent_.push_back(channel);
                // The null pointer also makes the catch block pass over this stem.
                stems_[c].reset(); // its temporary file goes
                continue;
            }
            stems_[c]->finish(endTime);
            if (folder_) written.push_back(fs::path(folder_->path()) / stemFileName(channel));
        }
    } catch (const OutputError&) {
        // Those that wait for the run's end go; those that took their names at once, too.
        for (const std::unique_ptr<WavWriter>& stem : stems_)
            if (stem) stem->discard();
        std::error_code ignored;
        // While commits are held, no stem has its final name yet; otherwise the finished ones do
        // and must be removed by name.
        if (!commitsHeld())
            for (const fs::path& path : written) fs::remove(path, ignored);
        throw;
    }
    // Reached only when no stem failed, and also when every channel was silent.
    if (folder_) folder_->keep();
}

std::string silentStemsLine(const std::vector<int>& silentChannels) {
    const size_t count = silentChannels.size();
    if (count == 0) return {};
    if (count == static_cast<size_t>(kFmChannels))
        return "stems: every channel is silent in this run; no file written";
    std::string names;
    for (size_t i = 0; i < count; ++i) {
        // Channels 7, 8, 9 give "7, 8 and 9"; channels 2, 5 give "2 and 5".
        if (i > 0) names += i + 1 == count ? " and " : ", ";
        names += std::to_string(silentChannels[i]);
    }
    if (count == 1) return "stems: channel " + names + " is silent in this run; no file written for it";
    return "stems: channels " + names + " are silent in this run; no file written for them";
}

} // namespace gm
