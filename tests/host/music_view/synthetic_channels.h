// Synthetic channel signals for the music view's tests: tones of a given frequency on a phase
// accumulator (so that periods are not whole samples), and a run of pictures at 70 a second.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "machine/fm/fm_chip.h"

namespace gm::testing {

enum class Wave { Sine, Square, Saw, Fm };

inline constexpr double kPi = 3.14159265358979323846;

// One channel's tone; the frequency may change between samples, the phase runs on.
struct Tone {
    Wave wave = Wave::Sine;
    double frequencyHz = 440.0;
    int32_t amplitude = 3000;
    int32_t offset = 0; // a constant level added, as a channel's signal may have
    double phase = 0.0; // in cycles

    int32_t next() {
        const double p = phase - std::floor(phase);
        phase += frequencyHz / kFmSampleRateHz;
        double v = 0.0;
        switch (wave) {
        case Wave::Sine: v = std::sin(2 * kPi * p); break;
        case Wave::Square: v = p < 0.5 ? 1.0 : -1.0; break;
        case Wave::Saw: v = 2.0 * p - 1.0; break;
        case Wave::Fm: v = std::sin(2 * kPi * p + 1.5 * std::sin(4 * kPi * p)); break;
        }
        return offset + static_cast<int32_t>(std::lround(v * amplitude));
    }
};

// The end of the samples heard at picture `frame` of a run at 70 pictures a second.
inline int64_t frameEnd(int frame) { return int64_t{frame} * kFmSampleRateHz / 70; }

// Frames from `from` to `to` with `tones` on the first channels, the others silent.
inline std::vector<FmChannelFrame> channelFrames(std::vector<Tone>& tones, int64_t from, int64_t to) {
    std::vector<FmChannelFrame> frames(static_cast<size_t>(to - from));
    for (FmChannelFrame& f : frames)
        for (size_t c = 0; c < tones.size(); ++c) f[c] = tones[c].next();
    return frames;
}

} // namespace gm::testing
