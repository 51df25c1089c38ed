/*
 * Works out from register writes alone where each FM channel stands in its wave, so the phase at a
 * given sample can be computed without the chip. write keeps a copy of the registers and, when a
 * change affects pitch, feedback or key-on, has changed open a new segment: a stretch of constant
 * settings with the phase reached before it. Each channel keeps its latest kSegments segments in a
 * ring, and the queries search it from the newest back. Writes must arrive in sample order, and a
 * query that reaches past what the ring holds gives no value.
 */
#include "host/music_view/channel_phases.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace gm {

namespace {

// The chip's multipliers, doubled: 1/2, 1, 2, ... 10, 10, 12, 12, 15, 15.
constexpr std::array<uint8_t, 16> kDoubledMultiplier = {1,  2,  4,  6,  8,  10, 12, 14,
                                                        16, 18, 20, 20, 24, 24, 30, 30};
// The register offset of each channel's first operator; the second's is 3 more.
constexpr std::array<uint8_t, kFmChannels> kFirstOperator = {0, 1, 2, 8, 9, 10, 16, 17, 18};
// A wave's phase: its 10-bit table index is the top of a 19-bit count.
constexpr uint32_t kWaveCycle = uint32_t{1} << 19;
constexpr int kVibratoBlockBits = 10; // the chip moves its vibrato on every 1024 samples
constexpr int64_t kVibratoCycle = int64_t{8} << kVibratoBlockBits;
constexpr uint8_t kRhythmRegister = 0xBD;

constexpr int kOne = 1 << ChannelPhases::kFractionBits;

} // namespace

ChannelPhases::ChannelPhases() { reset(); }

void ChannelPhases::reset() {
    regs_ = {};
    // Old ring entries may stay, since nothing at or beyond count is read.
    for (Channel& channel : channels_) channel.count = 0;
}

// The phase added at one sample. Vibrato moves fnum by its top three bits: for fnum 580 they make
// 4, so over the eight positions the full-depth shift is 0, 2, 4, 2, 0, -2, -4, -2, and
// vibratoShift 1 halves it. The last shift right undoes the doubled multiplier. With block 4 and
// multiplier 1, fnum 580 gives a step of 4640, or a wave of about 113 samples.
uint32_t ChannelPhases::stepAt(const Segment& segment, int64_t sample) {
    uint32_t fnum = segment.fnum;
    if (segment.vibrato) {
        int range = (segment.fnum >> 7) & 7;
        const auto position = static_cast<int>((sample >> kVibratoBlockBits) & 7);
        if ((position & 3) == 0)
            range = 0;
        else if ((position & 1) != 0)
            range >>= 1;
        range >>= segment.vibratoShift;
        if ((position & 4) != 0) range = -range;
        fnum = static_cast<uint16_t>(static_cast<int>(fnum) + range);
    }
    const uint32_t base = (fnum << segment.block) >> 1;
    return (base * segment.carrierFactor) >> 1;
}

// Sums the steps for samples from `from` up to but not including `to`. With vibrato the step is
// constant only within a block of 1024 samples. From 1000 to 20000 it goes block by block to 8192,
// takes one whole cycle to 16384, then the remaining 3616 samples, so a long stretch costs little
// more than a short one. The cycle is added up rather than taken as eight unshifted blocks,
// because the shifts in stepAt round.
int64_t ChannelPhases::stepsOver(const Segment& segment, int64_t from, int64_t to) {
    if (to <= from) return 0;
    if (!segment.vibrato) return (to - from) * stepAt(segment, from);
    int64_t sum = 0;
    const auto blocks = [&](int64_t end) {
        while (from < end) {
            const int64_t blockEnd = std::min(((from >> kVibratoBlockBits) + 1) << kVibratoBlockBits, end);
            sum += (blockEnd - from) * stepAt(segment, from);
            from = blockEnd;
        }
    };
    // To the start of the vibrato's next cycle, its whole cycles at once, then the rest.
    blocks(std::min(to, (from + kVibratoCycle - 1) / kVibratoCycle * kVibratoCycle));
    if (const int64_t cycles = (to - from) / kVibratoCycle; cycles > 0) {
        int64_t oneCycle = 0;
        for (int64_t block = 0; block < kVibratoCycle; block += int64_t{1} << kVibratoBlockBits)
            oneCycle += (int64_t{1} << kVibratoBlockBits) * stepAt(segment, from + block);
        sum += cycles * oneCycle;
        from += cycles * kVibratoCycle;
    }
    blocks(to);
    return sum;
}

// The phase after `sample` has made its own step, hence the + 1. At start - 1 no step is counted
// and the result is phaseBefore. The value is not reduced to one cycle.
int64_t ChannelPhases::phaseThrough(const Segment& segment, int64_t sample) {
    return segment.phaseBefore + stepsOver(segment, segment.start, sample + 1);
}

void ChannelPhases::write(int64_t sample, uint8_t reg, uint8_t value) {
    const uint8_t old = regs_[reg];
    // The copy is updated before the tests below because changed reads all its settings from it.
    regs_[reg] = value;
    if (old == value) return;
    if (reg >= 0x20 && reg <= 0x35) {
        constexpr uint8_t kPhaseBits = 0x4F; // vibrato and multiplier
        if (((old ^ value) & kPhaseBits) == 0) return;
        const int offset = reg - 0x20;
        for (int c = 0; c < kFmChannels; ++c)
            if (offset == kFirstOperator[static_cast<size_t>(c)] ||
                offset == kFirstOperator[static_cast<size_t>(c)] + 3)
                changed(c, sample, false);
    } else if (reg >= 0xA0 && reg <= 0xA8) {
        changed(reg - 0xA0, sample, false);
    } else if (reg >= 0xB0 && reg <= 0xB8) {
        constexpr uint8_t kKeyOn = 0x20;
        // Only the change from off to on restarts the phase. A key-off by itself opens no segment,
        // as the phase runs on through the release.
        const bool keyOn = (old & kKeyOn) == 0 && (value & kKeyOn) != 0;
        if (keyOn || ((old ^ value) & 0x1F) != 0) changed(reg - 0xB0, sample, keyOn);
    } else if (reg >= 0xC0 && reg <= 0xC8) {
        // Of this register only the feedback bits matter here.
        if (((old ^ value) & 0x0E) != 0) changed(reg - 0xC0, sample, false);
    } else if (reg == kRhythmRegister && ((old ^ value) & 0x60) != 0) {
        // Vibrato depth and rhythm mode are shared by the whole chip, so every channel is given a
        // new segment.
        for (int c = 0; c < kFmChannels; ++c) changed(c, sample, false);
    }
}

void ChannelPhases::changed(int channel, int64_t sample, bool keyOn) {
    Channel& c = channels_[static_cast<size_t>(channel)];
    const auto ch = static_cast<size_t>(channel);
    const uint8_t first = kFirstOperator[ch];
    const uint8_t modulator = regs_[static_cast<size_t>(0x20 + first)];
    const uint8_t carrier = regs_[static_cast<size_t>(0x20 + first + 3)];
    const uint8_t high = regs_[0xB0 + ch];
    Segment s;
    s.start = sample;
    s.fnum = static_cast<uint16_t>(regs_[0xA0 + ch] | ((high & 3) << 8));
    s.block = static_cast<uint8_t>((high >> 2) & 7);
    s.carrierFactor = kDoubledMultiplier[carrier & 15u];
    s.vibrato = (carrier & 0x40) != 0;
    // The depth bit set means full depth and no shift; clear means a shift of 1.
    s.vibratoShift = static_cast<uint8_t>(((regs_[kRhythmRegister] >> 6) & 1) ^ 1);
    s.feedback = static_cast<uint8_t>((regs_[0xC0 + ch] >> 1) & 7);
    const bool drums = (regs_[kRhythmRegister] & 0x20) != 0 && channel >= 6;
    const uint32_t common =
        std::gcd(uint32_t{s.carrierFactor}, uint32_t{kDoubledMultiplier[modulator & 15u]});
    // The sound repeats when both operators complete whole waves together. With multipliers 2 for
    // the carrier and 3 for the modulator, doubled to 4 and 6, the common divisor is 2 and the
    // cycle is 4 / 2 = 2 carrier waves. A cycle of 0 marks a segment without pitch, which the
    // queries must test before dividing: channels 6 to 8 in rhythm mode, or fnum 0.
    s.cycle = drums || s.fnum == 0 ? 0 : kWaveCycle * s.carrierFactor / common;

    Segment* last = c.count > 0 ? &c.ring[static_cast<size_t>((c.count - 1) % kSegments)] : nullptr;
    const bool same = last != nullptr && last->start == sample;
    // Several writes before one sample: the last of them stands, from the phase before them all.
    const Segment* before =
        same ? (c.count > 1 ? &c.ring[static_cast<size_t>((c.count - 2) % kSegments)] : nullptr) : last;
    // A key-on survives later writes at the same sample, which replace the segment but must not
    // lose the restart.
    s.keyOn = keyOn || (same && last->keyOn);
    int64_t phase = 0;
    // Without a key-on the phase carries over under the old settings up to the sample before this
    // one; a key-on or a channel's first segment starts from 0.
    if (!s.keyOn && before != nullptr) phase = phaseThrough(*before, sample - 1);
    s.phaseBefore = s.cycle > 0 ? phase % s.cycle : phase;
    if (same) {
        *last = s;
    } else {
        c.ring[static_cast<size_t>(c.count % kSegments)] = s;
        ++c.count;
    }
}

// Finds the newest segment that starts at or before the sample. The index handed back counts
// segments since the reset and is not a ring slot, so callers can step back from it and compare it
// with the oldest one kept.
const ChannelPhases::Segment* ChannelPhases::segmentAt(const Channel& c, int64_t sample,
                                                       int64_t* index) const {
    const int64_t oldest = std::max<int64_t>(c.count - kSegments, 0);
    for (int64_t i = c.count - 1; i >= oldest; --i) {
        const Segment& s = c.ring[static_cast<size_t>(i % kSegments)];
        if (s.start <= sample) {
            if (index != nullptr) *index = i;
            return &s;
        }
    }
    return nullptr;
}

std::optional<int64_t> ChannelPhases::phaseAt(int channel, int64_t sample) const {
    const Segment* s = segmentAt(channels_[static_cast<size_t>(channel)], sample, nullptr);
    if (s == nullptr || s->cycle == 0) return std::nullopt;
    return phaseThrough(*s, sample) % s->cycle;
}

// Goes back from the moment to the last time the phase equalled `phase`, one stretch of constant
// step at a time, crossing into earlier segments as needed. The reach is tested where a stretch
// begins, so the moment returned can lie somewhat before the limit.
std::optional<int64_t> ChannelPhases::latestCycleStart(int channel, int64_t atQ16, int64_t reachSamples,
                                                       int64_t phase) const {
    const Channel& c = channels_[static_cast<size_t>(channel)];
    int64_t n = atQ16 >> kFractionBits; // from the whole sample at or before the moment
    int64_t index = 0;
    const Segment* s = segmentAt(c, n, &index);
    const int64_t oldest = std::max<int64_t>(c.count - kSegments, 0);
    const int64_t limit = n - reachSamples;
    while (s != nullptr && s->cycle > 0) {
        const int64_t origin = s->start - 1;
        const int64_t cycle = s->cycle;
        for (;;) {
            if (n < limit) return std::nullopt;
            // How far the phase at n is past the wanted one, kept from going negative by the
            // second modulo. If r is 11600 and the step 4640, the moment lies 2.5 samples before
            // n, and the division below keeps that fraction.
            const int64_t r = ((phaseThrough(*s, n) - phase) % cycle + cycle) % cycle;
            // The origin is the sample before the segment, where its phase is phaseBefore. If that
            // is no match, the search goes on from the same n under the previous segment's
            // settings.
            if (n == origin) {
                if (r == 0) return n * kOne;
                break;
            }
            // The stretch before n with one step: back to the segment's start, or to the vibrato's
            // last move.
            const int64_t pieceOrigin =
                s->vibrato ? std::max(origin, ((n >> kVibratoBlockBits) << kVibratoBlockBits) - 1) : origin;
            const int64_t step = stepAt(*s, n);
            if (step > 0 && r <= (n - pieceOrigin) * step) return n * kOne - r * kOne / step;
            n = pieceOrigin;
        }
        if (index == oldest) return std::nullopt;
        --index;
        s = &c.ring[static_cast<size_t>(index % kSegments)];
    }
    return std::nullopt;
}

std::optional<ChannelPhases::Pitch> ChannelPhases::pitchAt(int channel, int64_t sample) const {
    const Segment* s = segmentAt(channels_[static_cast<size_t>(channel)], sample, nullptr);
    if (s == nullptr || s->cycle == 0) return std::nullopt;
    const int64_t step = stepAt(*s, sample);
    if (step <= 0) return std::nullopt;
    // The period is in fixed-point samples and, with vibrato, holds for the step at this sample
    // only.
    return Pitch{int64_t{s->cycle} * kOne / step, s->feedback != 0};
}

std::optional<int64_t> ChannelPhases::steadyOver(int channel, int64_t from, int64_t to) const {
    const Channel& c = channels_[static_cast<size_t>(channel)];
    int64_t index = 0;
    const Segment* s = segmentAt(c, to, &index);
    // A segment that starts after `from` means a setting changed within the span.
    if (s == nullptr || s->cycle == 0 || s->feedback != 0 || s->start > from) return std::nullopt;
    // The oldest segment kept may have had changes before it that are no longer known.
    if (index == std::max<int64_t>(c.count - kSegments, 0) && index != 0) return std::nullopt;
    return s->start;
}

std::optional<int64_t> ChannelPhases::keyOnBefore(int channel, int64_t sample) const {
    const Channel& c = channels_[static_cast<size_t>(channel)];
    int64_t index = 0;
    if (segmentAt(c, sample, &index) == nullptr) return std::nullopt;
    const int64_t oldest = std::max<int64_t>(c.count - kSegments, 0);
    // Later pitch changes open segments without the key-on mark, so the search passes over them to
    // the one that began the note.
    for (int64_t i = index; i >= oldest; --i)
        if (const Segment& s = c.ring[static_cast<size_t>(i % kSegments)]; s.keyOn) return s.start;
    return std::nullopt;
}

} // namespace gm
