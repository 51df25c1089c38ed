/*
 * Writes one text line per retrace edge as the run proceeds and one for the sound at the end, so
 * two outputs can be compared line by line. Each frame is hashed from a fresh state, while the
 * samples feed one running hash.
 */
#include "host/web/run_checksums.h"

#include <cinttypes>

namespace gm {

uint64_t hashFrame(const IndexedFrame& frame) {
    Fnv1a64 hash;
    hash.addWord(static_cast<uint32_t>(frame.width));
    hash.addWord(static_cast<uint32_t>(frame.height));
    // The size also limits the bytes read, so pixels left in the reused buffer by a larger frame
    // stay out of the hash.
    hash.add(frame.pixels.data(), static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height));
    hash.add(frame.palette.data(), frame.palette.size());
    return hash.value();
}

RunChecksums::RunChecksums(std::FILE* out) : out_(out), scan_(std::make_unique<IndexedFrame>()) {}

void RunChecksums::onFrame(const FrameView& frame) {
    if (frame.number == 0) return; // the power-on screen is no retrace edge
    scanOut(frame, *scan_);
    std::fprintf(out_, "frame %" PRId64 " %" PRId64 " %dx%d %016" PRIx64 "\n", frame.number, frame.time,
                 scan_->width, scan_->height, hashFrame(*scan_));
}

void RunChecksums::onAudio(std::span<const int16_t> samples) {
    for (const int16_t sample : samples) {
        // Going through unsigned gives the same bytes on any host: -2 becomes 0xFFFE, hashed as
        // FE, then FF.
        const auto bits = static_cast<uint16_t>(sample);
        const uint8_t bytes[2] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8)};
        samples_.add(bytes, 2);
    }
    sampleCount_ += static_cast<int64_t>(samples.size());
}

void RunChecksums::finish(Ticks /*endTime*/) {
    std::fprintf(out_, "samples %" PRId64 " %016" PRIx64 "\n", sampleCount_, samples_.value());
}

} // namespace gm
