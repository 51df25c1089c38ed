// The FM card's channel taps: the channels reach the host beside the mix only when asked for,
// in the mix's pieces, silent while the chip is left out, and not at all from a core that
// cannot give them.
#include <gtest/gtest.h>

#include <vector>

#include "machine/fm/fm_card.h"

namespace gm {
namespace {

// Sample n of the mix is n % 1000; channel c's signal beside it is n * (c + 1) % 97.
class RampChip final : public FmChip {
  public:
    explicit RampChip(bool givesChannels) : givesChannels_(givesChannels) {}
    void reset() override { made_ = 0; }
    void write(uint8_t, uint8_t) override {}
    void generate(int16_t* out, size_t count) override {
        // Tells the tests which of the two ways of rendering the card used.
        ++plainCalls;
        // made_ runs on from call to call and is shared with generateWithChannels, so the mix
        // doesn't depend on how it is cut into pieces or on which method makes it.
        for (size_t i = 0; i < count; ++i) out[i] = static_cast<int16_t>(made_++ % 1000);
    }
    bool generateWithChannels(int16_t* mix, FmChannelFrame* channels, size_t count) override {
        // Refuses before touching the buffers or made_, so a plain generate afterwards loses no
        // samples.
        if (!givesChannels_) return false;
        for (size_t i = 0; i < count; ++i) {
            for (size_t c = 0; c < channels[i].size(); ++c)
                channels[i][c] = static_cast<int32_t>(made_ * static_cast<int64_t>(c + 1) % 97);
            // made_ moves on only once the channels are set, so both outputs belong to the same n:
            // at n = 100, channel 2 gets 300 % 97 = 9 and the mix gets 100.
            mix[i] = static_cast<int16_t>(made_++ % 1000);
        }
        return true;
    }
    bool saveState(std::vector<uint8_t>& out) const override {
        out.assign(1, 0);
        return true;
    }
    // Takes any bytes and leaves made_ where it stands.
    bool loadState(std::span<const uint8_t>) override { return true; }

    int plainCalls = 0;

  private:
    bool givesChannels_;
    int64_t made_ = 0;
};

struct Delivery {
    bool channels = false;
    size_t count = 0;
};

// Both audio callbacks append to one log, which keeps their order relative to each other. The
// samples are copied because a span doesn't own what it points to.
class LoggingHost : public MachineHost {
  public:
    void onChannelAudio(std::span<const FmChannelFrame> frames) override {
        log.push_back({true, frames.size()});
        channels.insert(channels.end(), frames.begin(), frames.end());
    }
    void onAudio(std::span<const int16_t> samples) override {
        log.push_back({false, samples.size()});
        mix.insert(mix.end(), samples.begin(), samples.end());
    }
    void onRetrace(const FrameView&) override {}
    bool pollInput(Ticks, KeyboardController&) override { return true; }

    std::vector<Delivery> log;
    std::vector<FmChannelFrame> channels;
    std::vector<int16_t> mix;
};

constexpr Ticks ticksOfSamples(int64_t samples) { return samples * kFmSampleDivider; }

// 10,000 samples in pieces: a register write after 1,234, the rest as the buffer fills.
void renderSome(FmCard& card) {
    // Register number first, then its value, both at the same tick. RampChip ignores writes, so
    // only their time matters here.
    card.out(kFmAddressStatus, 0xB0, ticksOfSamples(1234));
    card.out(kFmData, 0x20, ticksOfSamples(1234));
    card.flush();
    card.renderTo(ticksOfSamples(10000));
    card.flush();
}

TEST(FmCardChannels, OffUnlessAskedForAndTheMixAsWithout) {
    LoggingHost host;
    FmCard card(host);
    RampChip chip(true);
    card.plug(&chip);
    renderSome(card);
    EXPECT_FALSE(card.channelsTapped());
    EXPECT_GT(chip.plainCalls, 0);
    for (const Delivery& d : host.log) EXPECT_FALSE(d.channels);
    EXPECT_EQ(host.mix.size(), 10000u);

    // The ramp goes through the card's capacitor on its way to the host, so the mix is held
    // against a second card's output and not against n % 1000.
    LoggingHost tappedHost;
    FmCard tapped(tappedHost);
    RampChip tappedChip(true);
    tapped.plug(&tappedChip);
    ASSERT_TRUE(tapped.tapChannels(true));
    renderSome(tapped);
    EXPECT_EQ(tappedChip.plainCalls, 0);
    EXPECT_EQ(tappedHost.mix, host.mix) << "the same mix, through the same capacitor";
}

TEST(FmCardChannels, ComeJustBeforeEachPieceOfTheMixAndAsTheChipGaveThem) {
    LoggingHost host;
    FmCard card(host);
    RampChip chip(true);
    card.plug(&chip);
    ASSERT_TRUE(card.tapChannels(true));
    renderSome(card);
    ASSERT_EQ(host.log.size() % 2, 0u);
    ASSERT_GE(host.log.size(), 6u) << "a write's flush and full buffers make several pieces";
    // Even entries must be channels and odd ones the mix, each pair of equal length.
    for (size_t i = 0; i < host.log.size(); i += 2) {
        EXPECT_TRUE(host.log[i].channels) << i;
        EXPECT_FALSE(host.log[i + 1].channels) << i;
        EXPECT_EQ(host.log[i].count, host.log[i + 1].count) << i;
    }
    // The channels are compared with the bare ramp: nothing filters them, and n runs on across the
    // pieces without a gap or a repeat.
    ASSERT_EQ(host.channels.size(), 10000u);
    for (size_t n = 0; n < host.channels.size(); ++n)
        for (size_t c = 0; c < kFmChannels; ++c)
            ASSERT_EQ(host.channels[n][c], static_cast<int32_t>(n * (c + 1) % 97)) << n << " " << c;

    // Off again: the mix alone.
    EXPECT_TRUE(card.tapChannels(false));
    // Drops the earlier pairs, so that the 2,000 samples that follow must show up as a single
    // entry.
    host.log.clear();
    card.renderTo(ticksOfSamples(12000));
    card.flush();
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_FALSE(host.log[0].channels);
}

TEST(FmCardChannels, ACoreThatCannotGiveThemLeavesTheTapsOff) {
    LoggingHost host;
    FmCard card(host);
    RampChip chip(false);
    card.plug(&chip);
    EXPECT_FALSE(card.tapChannels(true));
    EXPECT_FALSE(card.channelsTapped());
    renderSome(card);
    for (const Delivery& d : host.log) EXPECT_FALSE(d.channels);
    EXPECT_EQ(host.mix.size(), 10000u);

    // Taps asked for with one core stay on only with a core that gives them.
    RampChip giving(true);
    // The refused request isn't remembered: a core that could give channels still starts with the
    // taps off.
    card.plug(&giving);
    EXPECT_FALSE(card.channelsTapped());
    ASSERT_TRUE(card.tapChannels(true));
    // Here the taps are on, and changing to a core without channels must turn them off.
    card.plug(&chip);
    EXPECT_FALSE(card.channelsTapped());
    card.plug(nullptr);
    EXPECT_FALSE(card.channelsTapped());
    EXPECT_TRUE(card.tapChannels(true)) << "the card's own silent chip gives silent channels";
}

TEST(FmCardChannels, SilentWhileTheChipIsLeftOut) {
    LoggingHost host;
    FmCard card(host);
    RampChip chip(true);
    card.plug(&chip);
    ASSERT_TRUE(card.tapChannels(true));
    // The chip's own state isn't filled in; the test needs only the edge and the time at which the
    // chip returns.
    FmSnapshot snapshot;
    snapshot.edge = 5;
    snapshot.time = ticksOfSamples(5000);
    card.skipChipUntil(snapshot);
    card.renderTo(ticksOfSamples(5000));
    card.flush();
    // The silent stretch is rendered and flushed up to the snapshot's time before its edge is
    // reported.
    ASSERT_TRUE(card.atRetrace(5, ticksOfSamples(5000)));
    card.renderTo(ticksOfSamples(6000));
    card.flush();
    ASSERT_EQ(host.channels.size(), 6000u);
    ASSERT_EQ(host.mix.size(), 6000u);
    // Silence is still delivered in full, sample for sample, on both outputs.
    for (size_t n = 0; n < 5000; ++n) {
        ASSERT_EQ(host.channels[n], FmChannelFrame{}) << n;
        ASSERT_EQ(host.mix[n], 0) << n;
    }
    // Sample 5500 can't be zero by chance: channel 0 would hold 500 % 97 = 15 if the ramp starts
    // at the edge, or 5500 % 97 = 68 if it had counted all along.
    EXPECT_NE(host.channels[5500], FmChannelFrame{}) << "the chip is back after the snapshot's edge";
}

} // namespace
} // namespace gm
