// How steady a run's scopes are, measured on its pictures as a viewer sees them: each panel's
// wave read back from the pixels (for each column, the middle of the rows in the channel's
// colour), and for each pair of consecutive frames the horizontal shift that best lines up the
// two waves (z-scored; the lag with the least mean squared difference, within a quarter of the
// trace's width or half the wave's own period as its autocorrelation gives it, so that a jump
// by a whole period counts as none). A pair counts where both frames' windows sound (the
// channel's peak over the 41 ms before each frame at least 200); it counts as held while the
// channel's key is on with no write to its key, block or frequency number from 55 ms before
// the first frame to 30 ms after the second, as a VGM capture of the run tells.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "machine/board/clock.h"
#include "machine/fm/fm_chip.h"
#include "tests/support/capture_files.h"

namespace gm::testing {

inline constexpr int kSteadinessWindowSamples = 2048; // the window whose peak says it sounds
inline constexpr int32_t kSoundingPeak = 200;
inline constexpr double kHeldBeforeSeconds = 0.055;
inline constexpr double kHeldAfterSeconds = 0.030;
inline constexpr double kJumpShare = 0.05; // of the trace's width

// One panel's wave as drawn: for each column, the middle of the rows lit in its colour (NaN for a
// column without one).
using Trace = std::vector<float>;

struct Rgb3 {
    uint8_t r = 0, g = 0, b = 0;
};

// The trace in `rect` (x, y, width, height) of an RGB picture, rows `strideBytes` apart, with
// `pixelBytes` bytes a pixel.
inline Trace traceFromPixels(const uint8_t* pixels, ptrdiff_t strideBytes, int pixelBytes, int x, int y,
                             int width, int height, Rgb3 color) {
    Trace trace(static_cast<size_t>(std::max(width, 0)), std::numeric_limits<float>::quiet_NaN());
    for (int column = 0; column < width; ++column) {
        int top = -1, bottom = -1;
        for (int row = 0; row < height; ++row) {
            const uint8_t* p =
                pixels + (y + row) * strideBytes + static_cast<ptrdiff_t>(x + column) * pixelBytes;
            if (p[0] != color.r || p[1] != color.g || p[2] != color.b) continue;
            if (top < 0) top = row;
            bottom = row;
        }
        if (top >= 0) trace[static_cast<size_t>(column)] = 0.5F * static_cast<float>(top + bottom);
    }
    return trace;
}

// The trace less its mean, divided by its deviation; empty when it has a gap or is flat.
inline std::vector<double> zScored(const Trace& trace) {
    if (trace.empty()) return {};
    double sum = 0.0;
    for (const float v : trace) {
        if (std::isnan(v)) return {};
        sum += v;
    }
    const double mean = sum / static_cast<double>(trace.size());
    double squares = 0.0;
    for (const float v : trace) squares += (v - mean) * (v - mean);
    const double deviation = std::sqrt(squares / static_cast<double>(trace.size()));
    if (deviation < 1e-6) return {};
    std::vector<double> z(trace.size());
    for (size_t i = 0; i < trace.size(); ++i) z[i] = (trace[i] - mean) / deviation;
    return z;
}

// The wave's own period in columns from its autocorrelation: past the first lag where it turns
// negative, the first peak that comes within 7/8 of the strongest; 0 when there is none of at
// least 0.3.
inline int periodOf(const std::vector<double>& z) {
    const int n = static_cast<int>(z.size());
    if (n < 8) return 0;
    std::vector<double> r(static_cast<size_t>(n), 0.0);
    for (int lag = 0; lag < n - n / 4; ++lag) {
        double sum = 0.0;
        for (int i = 0; i + lag < n; ++i) sum += z[static_cast<size_t>(i)] * z[static_cast<size_t>(i + lag)];
        r[static_cast<size_t>(lag)] = sum / static_cast<double>(n - lag);
    }
    const int last = n - n / 4 - 1;
    int lobeEnd = 0;
    for (int lag = 1; lag <= last && lobeEnd == 0; ++lag)
        if (r[static_cast<size_t>(lag)] < 0.0) lobeEnd = lag;
    if (lobeEnd == 0) return 0;
    double strongest = 0.0;
    for (int lag = lobeEnd; lag < last; ++lag) strongest = std::max(strongest, r[static_cast<size_t>(lag)]);
    if (strongest < 0.3) return 0;
    for (int lag = lobeEnd; lag < last; ++lag)
        if (r[static_cast<size_t>(lag)] >= 0.875 * strongest &&
            r[static_cast<size_t>(lag)] >= r[static_cast<size_t>(lag - 1)] &&
            r[static_cast<size_t>(lag)] >= r[static_cast<size_t>(lag + 1)])
            return lag;
    return 0;
}

// The shift in columns that best lines `later` up with `earlier` (positive: the wave moved right).
// Nothing when either is missing.
inline std::optional<int> shiftBetween(const Trace& earlier, const Trace& later) {
    const std::vector<double> a = zScored(earlier), b = zScored(later);
    if (a.empty() || b.empty() || a.size() != b.size()) return std::nullopt;
    const int n = static_cast<int>(a.size());
    int reach = n / 4;
    if (const int period = periodOf(a); period > 0) reach = std::min(reach, period / 2);
    int best = 0;
    double bestMiss = std::numeric_limits<double>::infinity();
    for (int lag = -reach; lag <= reach; ++lag) {
        double miss = 0.0;
        int count = 0;
        for (int i = std::max(0, -lag); i < n && i + lag < n; ++i) {
            const double d = a[static_cast<size_t>(i)] - b[static_cast<size_t>(i + lag)];
            miss += d * d;
            ++count;
        }
        miss /= std::max(count, 1);
        if (miss < bestMiss - 1e-12 ||
            (std::abs(miss - bestMiss) <= 1e-12 && std::abs(lag) < std::abs(best))) {
            bestMiss = miss;
            best = lag;
        }
    }
    return best;
}

// One channel's key and frequency as a capture's writes set them, and when they were written.
struct ChannelKeyLog {
    struct Change {
        double seconds = 0.0;
        bool keyOn = false;
    };
    std::vector<Change> changes; // every write to its key, block or frequency number, in order

    bool keyOnAt(double seconds) const {
        bool on = false;
        for (const Change& change : changes) {
            if (change.seconds > seconds) break;
            on = change.keyOn;
        }
        return on;
    }
    // Key on throughout [from, to] and no write inside it.
    bool heldOver(double from, double to) const {
        if (!keyOnAt(from)) return false;
        return std::none_of(changes.begin(), changes.end(),
                            [&](const Change& c) { return c.seconds > from && c.seconds <= to; });
    }
};

// Each channel's writes to its key, block and frequency number from a VGM capture (times in
// 44.1 kHz samples): a write of the value already there counts too.
inline std::array<ChannelKeyLog, kFmChannels> keyLogsOf(const VgmContent& vgm) {
    std::array<ChannelKeyLog, kFmChannels> logs{};
    std::array<uint8_t, 256> regs{};
    for (const TimedWrite& write : vgm.writes) {
        regs[write.reg] = write.value;
        const int low = write.reg & 0x0F;
        const int high = write.reg & 0xF0;
        if ((high != 0xA0 && high != 0xB0) || low >= kFmChannels) continue;
        const bool keyOn = (regs[static_cast<size_t>(0xB0 + low)] & 0x20) != 0;
        logs[static_cast<size_t>(low)].changes.push_back({static_cast<double>(write.time) / 44100.0, keyOn});
    }
    return logs;
}

// What one frame shows of each channel.
struct SteadinessFrame {
    double seconds = 0.0;                    // the frame's show time
    std::array<Trace, kFmChannels> traces{}; // empty for a channel not shown
    std::array<int32_t, kFmChannels> peak{}; // over the window before the frame
};

struct SteadinessFigures {
    int pairs = 0;
    double medianPx = 0.0;
    double p95Px = 0.0;
    double jumpShare = 0.0;  // pairs that moved more than kJumpShare of the width
    double stillShare = 0.0; // pairs that did not move at all
};

inline SteadinessFigures figuresOf(std::vector<int> shifts, int width) {
    SteadinessFigures f;
    f.pairs = static_cast<int>(shifts.size());
    if (shifts.empty()) return f;
    for (int& s : shifts) s = std::abs(s);
    std::sort(shifts.begin(), shifts.end());
    f.medianPx = shifts[shifts.size() / 2];
    f.p95Px = shifts[std::min(shifts.size() - 1, shifts.size() * 95 / 100)];
    const auto jumps = std::count_if(shifts.begin(), shifts.end(),
                                     [&](int s) { return s > kJumpShare * static_cast<double>(width); });
    const auto still = std::count(shifts.begin(), shifts.end(), 0);
    f.jumpShare = static_cast<double>(jumps) / static_cast<double>(shifts.size());
    f.stillShare = static_cast<double>(still) / static_cast<double>(shifts.size());
    return f;
}

struct ChannelSteadiness {
    SteadinessFigures held;     // pairs within a held note
    SteadinessFigures sounding; // every pair that sounds, note changes included
};

inline std::array<ChannelSteadiness, kFmChannels>
steadinessOf(std::span<const SteadinessFrame> frames, const std::array<ChannelKeyLog, kFmChannels>& logs) {
    std::array<ChannelSteadiness, kFmChannels> result{};
    for (size_t c = 0; c < static_cast<size_t>(kFmChannels); ++c) {
        std::vector<int> held, sounding;
        int width = 0;
        for (size_t i = 1; i < frames.size(); ++i) {
            const SteadinessFrame& a = frames[i - 1];
            const SteadinessFrame& b = frames[i];
            if (a.traces[c].empty() || b.traces[c].empty()) continue;
            if (a.peak[c] < kSoundingPeak || b.peak[c] < kSoundingPeak) continue;
            const std::optional<int> shift = shiftBetween(a.traces[c], b.traces[c]);
            if (!shift) continue;
            width = static_cast<int>(a.traces[c].size());
            sounding.push_back(*shift);
            if (logs[c].heldOver(a.seconds - kHeldBeforeSeconds, b.seconds + kHeldAfterSeconds)) {
                held.push_back(*shift);
            }
        }
        result[c] = {figuresOf(held, width), figuresOf(sounding, width)};
    }
    return result;
}

} // namespace gm::testing
