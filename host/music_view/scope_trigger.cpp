#include "host/music_view/scope_trigger.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

namespace gm {

namespace {

constexpr int kAverage = 4;
// What one frame looks at before the middle of its latest window: the longest period followed
// (a window's middle goes back as far), and half as much again for the rising edge about it.
constexpr int kRegionBeforeMiddle = kScopeMaxPeriodSamples + kScopeMaxPeriodSamples / 2;
constexpr int kCompare = 1024; // the middle of the window, compared with the memory
constexpr int kCompareAveraged = kCompare / kAverage;
constexpr int kLagReference = 256; // averaged samples: the newest 20 ms, against older ones
constexpr int kMaxLag = kScopeMaxPeriodSamples / kAverage;
constexpr int32_t kNormalPeak = 1024; // so that 1024 products of two samples sum in 32 bits
// The edge's weight against the memory's: for a sine the best edge scores about 1.3 times
// the memory's best match.
constexpr int64_t kEdgeWeight = int64_t{1} << 17;
constexpr int kMaxClimbSteps = 64;
constexpr int kMinPeriod = 8; // about 6 kHz
constexpr int64_t kOneQ16 = int64_t{1} << ChannelPhases::kFractionBits;
// The longest base period the chip's cycle places a window by (about 6 Hz).
constexpr int kLongestCycleSamples = 8192;
// How far back a wave that drifts or changes pitch may be placed to look like the one drawn
// (28 ms: short of two frames, so that it never stays in one place two frames running), and how
// much less a likeness counts for each 1024 samples of that lateness.
constexpr int64_t kLikenessReach = 1400;
constexpr double kLatenessCost = 0.01;

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0)) --q;
    return q;
}

struct Level {
    int32_t mean = 0;
    int32_t peak = 0; // the farthest from the mean
};

// The mean and peak of a window's samples, in one pass.
Level levelOf(const int32_t* samples, int count) {
    int64_t sum = 0;
    int32_t low = samples[0], high = samples[0];
    for (int i = 0; i < count; ++i) {
        sum += samples[i];
        low = std::min(low, samples[i]);
        high = std::max(high, samples[i]);
    }
    const auto mean = static_cast<int32_t>(floorDiv(sum, count));
    return {mean, std::max(high - mean, mean - low)};
}

// The rising edge's half width, in averaged samples: half a period, or of the longest followed.
int edgeHalfWidthFor(int32_t periodSamples) {
    return std::max((std::min(periodSamples, kScopeMaxPeriodSamples) + kAverage) / (2 * kAverage), 1);
}

} // namespace

ScopeTrigger::ScopeTrigger(int windowSamples)
    : window_{.samples = windowSamples}, windowSamples_(windowSamples), halfWindow_(windowSamples / 2),
      region_((windowSamples / 2 + kRegionBeforeMiddle + 3) / 4 * 4), raw_(static_cast<size_t>(region_)),
      normal_(static_cast<size_t>(region_)), averaged_(static_cast<size_t>(region_ / kAverage)),
      normalSums_(static_cast<size_t>(region_) + 1),
      averagedSums_(static_cast<size_t>(region_ / kAverage) + 1),
      averagedSquareSums_(static_cast<size_t>(region_ / kAverage) + 1), likeness_(kMaxLag + 1),
      memory_(kCompare), memoryAveraged_(kCompareAveraged), drawn_(static_cast<size_t>(windowSamples)),
      drawnAveraged_(static_cast<size_t>(windowSamples / kAverage)) {}

void ScopeTrigger::reset() {
    window_ = {.samples = windowSamples_};
    scale_ = {};
    lastEnd_ = 0;
    lastTrigger_ = 0;
    lastTriggerQ16_ = 0;
    haveEnd_ = false;
    haveTrigger_ = false;
    haveMemory_ = false;
    haveDrawn_ = false;
    periodSamples_ = 0;
    edgeHalfWidth_ = 0;
    lockedSince_ = -1;
    heldPhase_ = 0;
}

const ScopeWindow& ScopeTrigger::follow(const ChannelHistory& history, int channel, int64_t heardEnd,
                                        const ChannelPhases* phases) {
    // Aligned to the averaging grid, which is fixed in the stream, so that averaged samples
    // are the same from frame to frame.
    const int64_t end = std::min(heardEnd, history.end());
    const int64_t alignedEnd = floorDiv(end, kAverage) * kAverage;
    if (haveEnd_ && alignedEnd == lastEnd_) return window_;
    haveEnd_ = true;
    lastEnd_ = alignedEnd;
    regionStart_ = alignedEnd - region_;
    history.read(channel, regionStart_, raw_);

    const Level latest = levelOf(raw_.data() + region_ - windowSamples_, windowSamples_);
    // The latest moment a whole window ends by the sound heard.
    const int64_t newest = alignedEnd - halfWindow_;
    int64_t middleQ16 = newest * kOneQ16;
    bool byPhase = false;
    if (latest.peak < kScopeQuietPeak) {
        haveMemory_ = false;
        haveDrawn_ = false;
        periodSamples_ = 0;
        lockedSince_ = -1;
    } else {
        // The whole region normalised only where a search needs it; a phase held needs only the
        // window drawn, for the memory.
        latestMean_ = latest.mean;
        latestPeak_ = latest.peak;
        normalised_ = false;
        const std::optional<ChannelPhases::Pitch> pitch =
            phases != nullptr ? phases->pitchAt(channel, newest) : std::nullopt;
        byPhase = pitch && holdPhase(*phases, channel, newest, pitch->periodQ16, middleQ16);
        if (!byPhase) {
            lockedSince_ = -1;
            normaliseRegion();
            middleQ16 = byLikeness(phases, channel, newest, pitch ? pitch->periodQ16 : 0) * kOneQ16;
        }
        const int64_t middle = floorDiv(middleQ16, kOneQ16);
        const int64_t reach = std::max(halfWindow_, kCompare / 2);
        if (middle - reach >= regionStart_) {
            if (!normalised_)
                normalise(latest.mean, latest.peak, middle - reach - regionStart_,
                          middle + reach - regionStart_);
            remember(middle);
            // The window drawn, for a likeness the chip's pitch asks for.
            if (phases != nullptr && phases->written(channel)) {
                keepDrawn(middle);
            } else {
                haveDrawn_ = false;
            }
        } else { // a long period held far back: nothing of it to compare with
            haveMemory_ = false;
            haveDrawn_ = false;
        }
    }
    lastTriggerQ16_ = middleQ16;
    lastTrigger_ = -floorDiv(-middleQ16, kOneQ16);
    haveTrigger_ = true;

    // The window drawn: its mean on the centre line, its peak for the scale.
    const int64_t middle = floorDiv(middleQ16, kOneQ16);
    const int64_t first = middle - halfWindow_;
    const int32_t* drawnSamples = raw_.data() + (first - regionStart_);
    if (first < regionStart_) {
        history.read(channel, first, std::span<int32_t>(raw_.data(), static_cast<size_t>(windowSamples_)));
        drawnSamples = raw_.data();
    }
    const Level drawn = levelOf(drawnSamples, windowSamples_);
    window_ = {
        .first = first,
        .firstFraction = static_cast<int32_t>(middleQ16 - middle * kOneQ16),
        .samples = windowSamples_,
        .mean = drawn.mean,
        .scale = scale_.update(drawn.peak),
        .periodSamples = periodSamples_,
        .silent = latest.peak < kScopeQuietPeak,
        .byPhase = byPhase,
    };
    return window_;
}

bool ScopeTrigger::holdPhase(const ChannelPhases& phases, int channel, int64_t newest, int64_t periodQ16,
                             int64_t& middleQ16) {
    if (periodQ16 > int64_t{kLongestCycleSamples} * kOneQ16) return false;
    // One pitch over the latest window and the sample after its end, which the last column's
    // line reaches.
    const std::optional<int64_t> steady =
        phases.steadyOver(channel, newest - halfWindow_, newest + halfWindow_);
    if (!steady) return false;
    periodSamples_ = static_cast<int32_t>((periodQ16 + kOneQ16 / 2) / kOneQ16);
    edgeHalfWidth_ = edgeHalfWidthFor(periodSamples_);
    if (lockedSince_ != *steady) {
        // The phase to hold: where the window best matches the wave drawn before, with a rising
        // edge at its middle, among the moments since the last one drawn, once a whole window of
        // the steady pitch is heard.
        int64_t lo = std::max(*steady + halfWindow_, newest - kScopeMaxPeriodSamples + 1);
        if (haveTrigger_) lo = std::max(lo, lastTrigger_);
        normaliseRegion();
        heldPhase_ = phases.phaseAt(channel, lo <= newest ? search(lo, newest) : newest).value_or(0);
        lockedSince_ = *steady;
    }
    // The latest moment at that phase, short of the newest by the samples its last column's line
    // reaches past the window.
    const std::optional<int64_t> held =
        phases.latestCycleStart(channel, (newest - 2) * kOneQ16, kLongestCycleSamples, heldPhase_);
    if (!held) return false;
    middleQ16 = haveTrigger_ ? std::max(*held, lastTriggerQ16_) : *held; // never back
    return true;
}

int64_t ScopeTrigger::byLikeness(const ChannelPhases* phases, int channel, int64_t newest,
                                 int64_t periodQ16) {
    int32_t chipPeriod = 0;
    if (periodQ16 >= int64_t{kMinPeriod} * kOneQ16 && periodQ16 <= int64_t{kScopeMaxPeriodSamples} * kOneQ16)
        chipPeriod = static_cast<int32_t>((periodQ16 + kOneQ16 / 2) / kOneQ16);
    const int32_t lastPeriod = periodSamples_;
    findPeriod(chipPeriod);
    if (periodSamples_ == 0) return newest; // no clear period: unshifted
    if (chipPeriod == 0) {
        // A new pitch: the wave drawn before says nothing of where the new one's period starts,
        // so the rising edge alone places it (and the memory starts again from there).
        if (lastPeriod == 0 || 32 * std::abs(periodSamples_ - lastPeriod) > lastPeriod) haveMemory_ = false;
        // One period and a little more, so that rounding never leaves the matching moment out;
        // never before the moment drawn last.
        const int64_t span = std::min(periodSamples_ + periodSamples_ / 16 + 4, kScopeMaxPeriodSamples);
        const int64_t lo = haveTrigger_ ? std::max(newest - span + 1, lastTrigger_) : newest - span + 1;
        return lo <= newest ? search(lo, newest) : newest;
    }
    // The chip's pitch, drifting from its cycle or changing (an arpeggio, a slide): the window
    // most like the one drawn before, over a period or 28 ms, whichever is longer (a later one
    // preferred a little); never before the one drawn last, nor, once a note fills a window,
    // before the note.
    const int64_t span = std::max<int64_t>(periodSamples_ + periodSamples_ / 16 + 4, kLikenessReach);
    int64_t lo = std::max(newest - span + 1, regionStart_ + halfWindow_);
    if (haveTrigger_) lo = std::max(lo, lastTrigger_);
    if (const std::optional<int64_t> note = phases->keyOnBefore(channel, newest);
        note && newest >= *note + halfWindow_)
        lo = std::max(lo, *note + halfWindow_);
    if (lo > newest) return newest;
    return haveDrawn_ ? bestMatch(lo, newest) : search(lo, newest);
}

void ScopeTrigger::normaliseRegion() {
    if (normalised_) return;
    normalise(latestMean_, latestPeak_);
    normalised_ = true;
}

void ScopeTrigger::normalise(int32_t mean, int32_t peak, int64_t from, int64_t to) {
    const float gain = static_cast<float>(kNormalPeak) / static_cast<float>(peak);
    constexpr auto limit = static_cast<float>(kNormalPeak);
    for (auto i = static_cast<size_t>(std::max<int64_t>(from, 0));
         i < static_cast<size_t>(std::min<int64_t>(to, region_)); ++i)
        normal_[i] =
            static_cast<int16_t>(std::clamp(static_cast<float>(raw_[i] - mean) * gain, -limit, limit));
}

void ScopeTrigger::normalise(int32_t mean, int32_t peak) {
    // One IEEE multiplication a sample, cut towards zero: the same on every platform.
    const float gain = static_cast<float>(kNormalPeak) / static_cast<float>(peak);
    constexpr auto limit = static_cast<float>(kNormalPeak);
    normalSums_[0] = 0;
    averagedSums_[0] = 0;
    averagedSquareSums_[0] = 0;
    for (size_t j = 0; j < averaged_.size(); ++j) {
        int32_t four = 0;
        for (size_t i = j * kAverage; i < (j + 1) * kAverage; ++i) {
            const float v = static_cast<float>(raw_[i] - mean) * gain;
            normal_[i] = static_cast<int16_t>(std::clamp(v, -limit, limit));
            normalSums_[i + 1] = normalSums_[i] + normal_[i];
            four += normal_[i];
        }
        averaged_[j] = static_cast<int16_t>(four >> 2);
        averagedSums_[j + 1] = averagedSums_[j] + averaged_[j];
        averagedSquareSums_[j + 1] = averagedSquareSums_[j] + averaged_[j] * averaged_[j];
    }
}

void ScopeTrigger::findPeriod(int32_t chipPeriod) {
    periodSamples_ = 0;
    edgeHalfWidth_ = 0;
    if (chipPeriod > 0) {
        periodSamples_ = chipPeriod;
        edgeHalfWidth_ = edgeHalfWidthFor(chipPeriod);
        return;
    }
    // The newest averaged samples against those `lag` earlier: 16-bit products summed in 32
    // bits, divided by both stretches' energies.
    const int16_t* reference = averaged_.data() + region_ / kAverage - kLagReference;
    const auto energy = [this](int lag) {
        const auto end = static_cast<size_t>(region_ / kAverage - lag);
        return averagedSquareSums_[end] - averagedSquareSums_[end - kLagReference];
    };
    const int64_t referenceEnergy = energy(0);
    if (referenceEnergy == 0) return;
    for (int lag = 0; lag <= kMaxLag; ++lag) {
        const int16_t* earlier = reference - lag;
        int32_t products = 0;
        for (int i = 0; i < kLagReference; ++i) products += reference[i] * earlier[i];
        const int64_t earlierEnergy = std::max<int64_t>(energy(lag), 1);
        likeness_[static_cast<size_t>(lag)] =
            static_cast<double>(products) /
            std::sqrt(static_cast<double>(referenceEnergy) * static_cast<double>(earlierEnergy));
    }
    const auto r = [this](int lag) { return likeness_[static_cast<size_t>(lag)]; };
    // Past the central lobe, the strongest likeness; the period is the first lag that comes
    // within 7/8 of it (not a multiple of it).
    int lobeEnd = 0;
    for (int lag = 1; lag <= kMaxLag && lobeEnd == 0; ++lag)
        if (r(lag) < 0.0) lobeEnd = lag;
    if (lobeEnd == 0) return;
    double strongest = 0.0;
    for (int lag = lobeEnd; lag <= kMaxLag; ++lag) strongest = std::max(strongest, r(lag));
    if (strongest < 0.5) return; // no clear period: noise
    int lag = 0;
    for (int l = lobeEnd; l < kMaxLag && lag == 0; ++l)
        if (r(l) >= 0.875 * strongest && r(l) >= r(l - 1) && r(l) >= r(l + 1)) lag = l;
    if (lag == 0) return; // only at the longest lag: a longer period than is followed
    // Then on the signal itself, at each lag near the one found; and a wave that repeats after
    // half of that as well has the half for its period (averaged samples can miss the peak of a
    // short period, between two of them).
    const auto bestNear = [this](int centre, int radius) {
        int best = 0;
        double bestLikeness = -2.0;
        for (int l = std::max(centre - radius, kMinPeriod);
             l <= std::min(centre + radius, kScopeMaxPeriodSamples); ++l) {
            const double likeness = fullLikeness(l);
            if (likeness > bestLikeness) {
                bestLikeness = likeness;
                best = l;
            }
        }
        return std::pair{best, bestLikeness};
    };
    auto [period, likeness] = bestNear(lag * kAverage, kAverage);
    while (period / 2 >= kMinPeriod) {
        const auto [half, halfLikeness] = bestNear(period / 2, 2);
        if (halfLikeness < 0.9 * likeness) break;
        period = half;
        likeness = halfLikeness;
    }
    // The peak between samples, from the parabola through its neighbours.
    const double before = fullLikeness(period - 1), after = fullLikeness(period + 1);
    const double curve = before - 2.0 * likeness + after;
    const double offset = curve < 0.0 ? 0.5 * (before - after) / curve : 0.0;
    periodSamples_ = static_cast<int32_t>(std::floor(period + offset + 0.5));
    edgeHalfWidth_ = edgeHalfWidthFor(periodSamples_);
}

double ScopeTrigger::fullLikeness(int lag) const {
    const int16_t* reference = normal_.data() + region_ - kCompare;
    const int16_t* earlier = reference - lag;
    int32_t products = 0, referenceEnergy = 0, earlierEnergy = 0;
    for (int k = 0; k < kCompare; ++k) {
        products += reference[k] * earlier[k];
        referenceEnergy += reference[k] * reference[k];
        earlierEnergy += earlier[k] * earlier[k];
    }
    if (referenceEnergy == 0 || earlierEnergy == 0) return 0.0;
    return static_cast<double>(products) /
           std::sqrt(static_cast<double>(referenceEnergy) * static_cast<double>(earlierEnergy));
}

int64_t ScopeTrigger::search(int64_t lo, int64_t hi) const {
    const int half = edgeHalfWidth_;
    const int64_t coarseEdgeWeight = kEdgeWeight / half;
    // Each moment scored needs the edge's half width (and the memory's half) of samples on both
    // sides within the region: a long period's edge reaches past the newest window's end.
    const int64_t room = std::max<int64_t>(int64_t{half} * kAverage, haveMemory_ ? kCompare / 2 : 0);
    // With no such moment asked for, the one asked for nearest to those that have it.
    const int64_t first = regionStart_ + room, last = regionStart_ + region_ - room;
    if (lo > last) return lo;
    if (hi < first || first > last) return hi;
    lo = std::max(lo, first);
    hi = std::min(hi, last);
    const auto coarseScore = [&](int64_t j) {
        int64_t score = 0;
        if (haveMemory_) {
            const int16_t* section = averaged_.data() + j - kCompareAveraged / 2;
            int32_t products = 0;
            for (int k = 0; k < kCompareAveraged; ++k)
                products += section[k] * memoryAveraged_[static_cast<size_t>(k)];
            score = products;
        }
        const auto s = [&](int64_t at) {
            return static_cast<int64_t>(averagedSums_[static_cast<size_t>(at)]);
        };
        const int64_t edge = (s(j + half) - s(j)) - (s(j) - s(j - half));
        return score + edge * coarseEdgeWeight;
    };
    const int fullHalf = half * kAverage;
    const int64_t fineEdgeWeight = kEdgeWeight * kAverage / fullHalf;
    const auto fineScore = [&](int64_t u) {
        const int64_t score = haveMemory_ ? memoryScore(u) : 0;
        const auto s = [&](int64_t at) { return static_cast<int64_t>(normalSums_[static_cast<size_t>(at)]); };
        const int64_t edge = (s(u + fullHalf) - s(u)) - (s(u) - s(u - fullHalf));
        return score + edge * fineEdgeWeight;
    };

    // Every fourth moment first, on the averaged signal; then from the best of those, uphill a
    // moment at a time.
    int64_t best = lo;
    const int64_t jLo = -floorDiv(-(lo - regionStart_), kAverage),
                  jHi = floorDiv(hi - regionStart_, kAverage);
    if (jLo <= jHi) {
        int64_t bestJ = jLo, bestScore = std::numeric_limits<int64_t>::min();
        for (int64_t j = jLo; j <= jHi; ++j) {
            const int64_t score = coarseScore(j);
            if (score > bestScore) {
                bestScore = score;
                bestJ = j;
            }
        }
        best = regionStart_ + bestJ * kAverage;
    }
    const auto score = [&](int64_t t) { return fineScore(t - regionStart_); };
    int64_t here = score(best);
    const int64_t left = best > lo ? score(best - 1) : std::numeric_limits<int64_t>::min();
    const int64_t right = best < hi ? score(best + 1) : std::numeric_limits<int64_t>::min();
    if (left > here || right > here) {
        const int direction = right > left ? 1 : -1;
        best += direction;
        here = std::max(left, right);
        for (int step = 1; step < kMaxClimbSteps; ++step) {
            const int64_t next = best + direction;
            if (next < lo || next > hi) break;
            const int64_t nextScore = score(next);
            if (nextScore <= here) break;
            best = next;
            here = nextScore;
        }
    }
    return best;
}

int64_t ScopeTrigger::bestMatch(int64_t lo, int64_t hi) const {
    // The likeness of the window about a middle to the window drawn last: their correlation,
    // from sums of products and the prefix sums of each stretch.
    const auto likeness = [](int64_t products, int64_t sum, int64_t squares, int64_t drawnSum,
                             int64_t drawnSquares, int n) {
        const double count = n;
        const double covariance =
            static_cast<double>(products) - static_cast<double>(sum) * static_cast<double>(drawnSum) / count;
        const double spread =
            (static_cast<double>(squares) - static_cast<double>(sum) * static_cast<double>(sum) / count) *
            (static_cast<double>(drawnSquares) -
             static_cast<double>(drawnSum) * static_cast<double>(drawnSum) / count);
        return spread > 0.0 ? covariance / std::sqrt(spread) : -2.0;
    };
    const int windowAveraged = windowSamples_ / kAverage;
    int64_t drawnAveragedSum = 0, drawnAveragedSquares = 0, drawnSum = 0, drawnSquares = 0;
    for (const int16_t v : drawnAveraged_) {
        drawnAveragedSum += v;
        drawnAveragedSquares += v * v;
    }
    for (const int16_t v : drawn_) {
        drawnSum += v;
        drawnSquares += v * v;
    }
    // Every fourth moment on the averaged signal, the latest of the best.
    const int64_t jLo = -floorDiv(-(lo - regionStart_), kAverage),
                  jHi = floorDiv(hi - regionStart_, kAverage);
    int64_t best = hi;
    double bestLikeness = -3.0;
    for (int64_t j = jHi; j >= jLo; --j) {
        const int16_t* section = averaged_.data() + j - windowAveraged / 2;
        int32_t products = 0;
        for (int k = 0; k < windowAveraged; ++k)
            products += section[k] * drawnAveraged_[static_cast<size_t>(k)];
        const auto at = static_cast<size_t>(j - windowAveraged / 2);
        const size_t to = at + static_cast<size_t>(windowAveraged);
        const double r = likeness(products, averagedSums_[to] - averagedSums_[at],
                                  averagedSquareSums_[to] - averagedSquareSums_[at], drawnAveragedSum,
                                  drawnAveragedSquares, windowAveraged) -
                         kLatenessCost * static_cast<double>(jHi - j) / (1024.0 / kAverage);
        if (r > bestLikeness) {
            bestLikeness = r;
            best = regionStart_ + j * kAverage;
        }
    }
    // Then each moment near it, on the signal itself.
    const int64_t around = best;
    bestLikeness = -3.0;
    for (int64_t t = std::min(hi, around + kAverage - 1); t >= std::max(lo, around - kAverage + 1); --t) {
        const int16_t* section = normal_.data() + (t - regionStart_) - halfWindow_;
        int64_t products = 0, squares = 0;
        for (int k = 0; k < windowSamples_; ++k) {
            products += section[k] * drawn_[static_cast<size_t>(k)];
            squares += section[k] * section[k];
        }
        const auto at = static_cast<size_t>(t - regionStart_ - halfWindow_);
        const auto n = static_cast<size_t>(windowSamples_);
        const double r = likeness(products, normalSums_[at + n] - normalSums_[at], squares, drawnSum,
                                  drawnSquares, windowSamples_);
        if (r > bestLikeness) {
            bestLikeness = r;
            best = t;
        }
    }
    return best;
}

void ScopeTrigger::keepDrawn(int64_t middle) {
    const int16_t* section = normal_.data() + (middle - regionStart_) - halfWindow_;
    std::copy(section, section + windowSamples_, drawn_.begin());
    for (size_t k = 0; k < drawnAveraged_.size(); ++k) {
        const int16_t* four = &drawn_[k * kAverage];
        drawnAveraged_[k] = static_cast<int16_t>((four[0] + four[1] + four[2] + four[3]) >> 2);
    }
    haveDrawn_ = true;
}

int64_t ScopeTrigger::memoryScore(int64_t u) const {
    const int16_t* section = normal_.data() + u - kCompare / 2;
    int32_t score = 0;
    for (int k = 0; k < kCompare; ++k) score += section[k] * memory_[static_cast<size_t>(k)];
    return score;
}

void ScopeTrigger::remember(int64_t trigger) {
    const int16_t* section = normal_.data() + (trigger - regionStart_) - kCompare / 2;
    for (size_t k = 0; k < memory_.size(); ++k)
        memory_[k] = haveMemory_ ? static_cast<int16_t>((memory_[k] + section[k]) >> 1) : section[k];
    for (size_t k = 0; k < memoryAveraged_.size(); ++k) {
        const int16_t* four = &memory_[k * kAverage];
        memoryAveraged_[k] = static_cast<int16_t>((four[0] + four[1] + four[2] + four[3]) >> 2);
    }
    haveMemory_ = true;
}

} // namespace gm
