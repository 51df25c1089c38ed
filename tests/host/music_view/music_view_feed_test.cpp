#include "host/music_view/music_view_feed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "tests/host/music_view/built_in_song.h"
#include "tests/host/music_view/synthetic_channels.h"

namespace gm {
namespace {

using testing::builtInSong;
using testing::channelFrames;
using testing::frameEnd;
using testing::SongPlayer;
using testing::Tone;

// The show's player ticks at about 50.6 Hz, the pictures come at 70 a second: the ticks due by
// picture `frame`.
int64_t ticksBy(int frame) { return int64_t{frame} * 1193182 / (1310 * 18 * 70); }

// A square, a saw and a sine on the first three channels.
std::vector<Tone> someTones() {
    return {{.wave = testing::Wave::Square, .frequencyHz = 220.0},
            {.wave = testing::Wave::Saw, .frequencyHz = 331.0},
            {.frequencyHz = 97.5}};
}

// A run of pictures fed to a feed: each one's samples pushed and the player ticked up to it,
// then its edge.
struct FeedRun {
    explicit FeedRun(const Song& song) : p(song), feed(p.song, p.player) {}

    void advance(int frame) {
        feed.push(channelFrames(tones, frameEnd(frame - 1), frameEnd(frame)));
        int16_t pos = 0, row = 0;
        while (ticks < ticksBy(frame)) {
            if (p.tick(pos, row)) heard = {.orderPos = pos, .row = row, .speed = 0, .started = true};
            ++ticks;
        }
        heard.speed = p.player.state.speed;
    }
    // Edge `frame`; returns the moment the feed should keep for it.
    MusicMoment edge(int frame, bool shown) {
        advance(frame);
        feed.atEdge(shown);
        return {frameEnd(frame), heard, p.player.channels};
    }

    SongPlayer p;
    MusicViewFeed feed;
    std::vector<Tone> tones = someTones();
    int64_t ticks = 0;
    HeardRow heard{}; // the row the player processed last
};

void expectMoment(const MusicMoment* got, const MusicMoment& want, int64_t heardEnd) {
    ASSERT_NE(got, nullptr) << "heard to " << heardEnd;
    EXPECT_EQ(got->sampleEnd, want.sampleEnd) << "heard to " << heardEnd;
    EXPECT_EQ(got->row, want.row) << "heard to " << heardEnd;
    EXPECT_EQ(got->channels, want.channels) << "heard to " << heardEnd;
}

TEST(MusicViewFeed, TheMomentHeardIsTheLatestShownEdgeAtOrBeforeItOrElseTheOldestKept) {
    const Song song = builtInSong();
    FeedRun run(song);
    EXPECT_EQ(run.feed.momentAt(0), nullptr);
    // Ten edges computed ahead to a moment (not kept), then forty shown.
    for (int frame = 1; frame <= 10; ++frame) run.edge(frame, false);
    std::vector<MusicMoment> kept;
    for (int frame = 11; frame <= 50; ++frame) kept.push_back(run.edge(frame, true));
    ASSERT_NE(kept.front().row, kept.back().row) << "the run should go over a few rows";

    struct Case {
        int64_t heardEnd;
        size_t moment; // of kept
    };
    const Case cases[] = {
        {0, 0},                       // before every edge kept: the oldest
        {kept[0].sampleEnd - 1, 0},   // just before the first shown edge
        {kept[0].sampleEnd, 0},       // at it
        {kept[17].sampleEnd - 1, 16}, // between two edges: the earlier
        {kept[17].sampleEnd, 17},     // at an edge
        {kept.back().sampleEnd, kept.size() - 1},
        {kept.back().sampleEnd + 100000, kept.size() - 1}, // heard past what was made
    };
    for (const Case& c : cases) expectMoment(run.feed.momentAt(c.heardEnd), kept[c.moment], c.heardEnd);
    EXPECT_EQ(run.feed.pushedEnd(), frameEnd(50));
}

TEST(MusicViewFeed, KeepsTheLatestMomentsOnly) {
    const Song song = builtInSong();
    FeedRun run(song);
    const int edges = MusicViewFeed::kMoments + 30;
    std::vector<MusicMoment> kept;
    for (int frame = 1; frame <= edges; ++frame) kept.push_back(run.edge(frame, true));
    // The oldest held is the 31st: earlier moments heard get it.
    expectMoment(run.feed.momentAt(0), kept[30], 0);
    expectMoment(run.feed.momentAt(kept[29].sampleEnd), kept[30], kept[29].sampleEnd);
    expectMoment(run.feed.momentAt(kept[31].sampleEnd), kept[31], kept[31].sampleEnd);
    expectMoment(run.feed.momentAt(kept.back().sampleEnd), kept.back(), kept.back().sampleEnd);
}

// The row heard at the first edge shown after edges computed ahead: the row tracker saw those
// edges go by, so a jump back in the song just before is not mistaken for a plain step.
TEST(MusicViewFeed, EdgesComputedAheadGoByTheRowTrackerThoughNotKept) {
    const Song song = builtInSong();
    FeedRun run(song);
    int frame = 0;
    for (;;) {
        ++frame;
        ASSERT_LT(frame, 70 * 120) << "the song should jump back within two minutes";
        // Ahead until the player's next row is at an earlier position than the one heard.
        run.advance(frame);
        const bool jumpedBack = run.heard.started && run.p.player.state.orderPos < run.heard.orderPos;
        run.feed.atEdge(jumpedBack);
        if (jumpedBack) break;
    }
    const MusicMoment* moment = run.feed.momentAt(frameEnd(frame));
    ASSERT_NE(moment, nullptr);
    EXPECT_EQ(moment->row, run.heard);
    EXPECT_EQ(moment->sampleEnd, frameEnd(frame));
    // A feed that sees only that edge guesses the row before the next one: the fixture shows the
    // difference.
    MusicViewFeed fresh(run.p.song, run.p.player);
    fresh.atEdge(true);
    EXPECT_NE(fresh.momentAt(0)->row, run.heard);
}

TEST(MusicViewFeed, AResetForgetsTheMomentsAndCountsSamplesFromTheNewStart) {
    const Song song = builtInSong();
    FeedRun run(song);
    for (int frame = 1; frame <= 20; ++frame) run.edge(frame, true);
    ASSERT_NE(run.feed.draw(64, 48, frameEnd(20)), nullptr);
    EXPECT_EQ(run.feed.drawnHeardEnd(), frameEnd(20));

    const int64_t start = 3'000'000;
    run.feed.reset(start);
    EXPECT_EQ(run.feed.momentAt(start + 1000), nullptr);
    EXPECT_EQ(run.feed.pushedEnd(), start);
    EXPECT_EQ(run.feed.drawnHeardEnd(), -1);
    std::vector<FmChannelFrame> frames = channelFrames(run.tones, start, start + 700);
    run.feed.push(frames);
    run.feed.atEdge(true);
    const MusicMoment* moment = run.feed.momentAt(start);
    ASSERT_NE(moment, nullptr);
    EXPECT_EQ(moment->sampleEnd, start + 700);
}

// The picture is the music view's of the moment kept for the samples heard: the same as a view
// fed the same samples and drawn with that moment's row and channels.
TEST(MusicViewFeed, DrawsTheMomentHeard) {
    const Song song = builtInSong();
    FeedRun run(song);
    MusicView view(MusicViewFeed::kHistorySamples);
    std::vector<Tone> tones = someTones();
    std::vector<MusicMoment> kept;
    for (int frame = 1; frame <= 60; ++frame) {
        kept.push_back(run.edge(frame, true));
        view.push(channelFrames(tones, frameEnd(frame - 1), frameEnd(frame)));
    }

    constexpr int kWidth = 320, kHeight = 200;
    const int64_t heardEnd = kept[40].sampleEnd + 300; // between edges 41 and 42: edge 41's moment
    const uint8_t* pixels = run.feed.draw(kWidth, kHeight, heardEnd);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(run.feed.pixels().size(), size_t{kWidth} * kHeight * 3);
    EXPECT_EQ(pixels, run.feed.pixels().data());
    EXPECT_EQ(run.feed.width(), kWidth);
    EXPECT_EQ(run.feed.height(), kHeight);

    std::vector<uint8_t> want(size_t{kWidth} * kHeight * 3);
    view.draw({want.data(), kWidth, kHeight, ptrdiff_t{kWidth} * 3}, song, heardEnd, kept[40].row,
              kept[40].channels);
    EXPECT_EQ(run.feed.pixels(), want);
    // Drawn again for the same moment, the same picture; an empty size draws nothing.
    run.feed.draw(kWidth, kHeight, heardEnd);
    EXPECT_EQ(run.feed.pixels(), want);
    EXPECT_EQ(run.feed.draw(0, kHeight, heardEnd), nullptr);
    EXPECT_EQ(run.feed.pixels(), want);
}

// The page's picture (RGBA) is the window's (RGB24) with an opaque alpha byte after each pixel,
// drawn so from the first picture on and after the format changes either way.
TEST(MusicViewFeed, DrawsRgbaAsTheRgbPictureWithAnOpaqueAlpha) {
    const Song song = builtInSong();
    FeedRun run(song);
    for (int frame = 1; frame <= 60; ++frame) run.edge(frame, true);
    constexpr int kWidth = 333, kHeight = 217; // odd sizes: no row is a whole number of words
    const int64_t heardEnd = frameEnd(45);
    using Pixels = MusicViewFeed::Pixels;
    for (const Pixels first : {Pixels::Rgb24, Pixels::Rgba32}) {
        MusicViewFeed& feed = run.feed;
        feed.draw(kWidth, kHeight, heardEnd, first);
        const Pixels second = first == Pixels::Rgb24 ? Pixels::Rgba32 : Pixels::Rgb24;
        feed.draw(kWidth, kHeight, heardEnd, second);
        const std::vector<uint8_t> one = feed.pixels();
        feed.draw(kWidth, kHeight, heardEnd, first);
        const std::vector<uint8_t> other = feed.pixels();
        const std::vector<uint8_t>& rgb = first == Pixels::Rgb24 ? other : one;
        const std::vector<uint8_t>& rgba = first == Pixels::Rgb24 ? one : other;
        ASSERT_EQ(rgb.size(), size_t{kWidth} * kHeight * 3);
        ASSERT_EQ(rgba.size(), size_t{kWidth} * kHeight * 4);
        std::vector<uint8_t> widened(rgba.size());
        for (size_t i = 0; i < size_t{kWidth} * kHeight; ++i) {
            for (size_t c = 0; c < 3; ++c) widened[i * 4 + c] = rgb[i * 3 + c];
            widened[i * 4 + 3] = 0xFF;
        }
        EXPECT_EQ(rgba, widened);
        EXPECT_TRUE(std::any_of(rgb.begin(), rgb.end(), [&](uint8_t byte) { return byte != rgb[0]; }))
            << "the picture should not be one colour";
    }
}

// Between runs the host watches no song; the moments still to be shown are drawn with the song
// seen last, though the run that owned it is gone.
TEST(MusicViewFeed, DrawsWithTheSongSeenLastAfterTheRunEnds) {
    auto run = std::make_unique<SongPlayer>(builtInSong());
    std::vector<Tone> tones = someTones();
    MusicViewFeed feed;
    feed.watch(&run->song, &run->player);
    int16_t pos = 0, row = 0;
    for (int frame = 1; frame <= 30; ++frame) {
        feed.push(channelFrames(tones, frameEnd(frame - 1), frameEnd(frame)));
        run->tick(pos, row);
        feed.atEdge(true);
    }
    feed.draw(200, 150, frameEnd(30));
    const std::vector<uint8_t> during = feed.pixels();
    feed.watch(nullptr, nullptr);
    run.reset();
    feed.atEdge(true); // no player: nothing kept
    feed.draw(200, 150, frameEnd(30));
    EXPECT_EQ(feed.pixels(), during);
}

} // namespace
} // namespace gm
