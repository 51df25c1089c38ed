/*
 * Checks that the row now being heard can be told from looks at the player's state alone. That
 * state already points at the row to come, so the tests note the position and row just before each
 * tick and keep them as the truth when the tick processes a row. The tracker must be shown the
 * state often enough, and in order, since it works from one look to the next. The songs cover
 * plain play, jumps, breaks and loops, several rows between looks, and a restart.
 */
#include "host/music_view/heard_row.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/host/music_view/built_in_song.h"

namespace gm {
namespace {

using testing::builtInSong;
using testing::SongPlayer;

constexpr Cell kRest{kNoteNone, 0, 0, 0};
// No note, instrument or volume, so the cell steers the player without sounding anything.
Cell effectOnly(int16_t effect) { return {kNoteNone, 0, 0, effect}; }

// Plays `ticks` ticks and checks the tracker's row after every `lookEvery` of them against the
// row the player processed last.
void expectTrackerFollows(SongPlayer& p, int ticks, int lookEvery) {
    HeardRowTracker tracker;
    // This look comes before the first tick, when no row has been processed and nothing may be
    // reported as heard.
    tracker.observe(p.song, p.player.state);
    EXPECT_FALSE(tracker.heard().started);
    HeardRow truth;
    for (int t = 1; t <= ticks; ++t) {
        int16_t pos = 0, row = 0;
        if (p.tick(pos, row)) truth = {.orderPos = pos, .row = row, .speed = 0, .started = true};
        if (t % lookEvery != 0) continue;
        // The speed is read after the tick, because the row just processed may have changed it.
        // Ticks between looks update the truth too, so it holds the latest row even when that row
        // began on a tick nobody looked at.
        truth.speed = p.player.state.speed;
        ASSERT_EQ(tracker.observe(p.song, p.player.state), truth)
            << "tick " << t << ", looking every " << lookEvery;
    }
}

TEST(HeardRowTracker, FollowsTheBuiltInSongThroughItsJumpBackLookingEachTickOrLess) {
    const Song song = builtInSong();
    // A row lasts 3 ticks here, so looking every 1 or 2 ticks never lets more than one new row
    // pass between looks.
    for (int lookEvery : {1, 2}) {
        SongPlayer p(song);
        // Two passes of the song: 24 positions of 64 rows at 3 ticks, then back to position 8.
        expectTrackerFollows(p, 2 * 24 * 64 * 3, lookEvery);
    }
}

// The show's timer runs the player at 1193182 / 1310 / 18 Hz (about 50.6); the pictures come at
// 70 a second, some with no tick since the one before.
TEST(HeardRowTracker, IsExactLookingOncePerPicture) {
    SongPlayer p(builtInSong());
    HeardRowTracker tracker;
    HeardRow truth;
    // Tick and picture times are compared in whole numbers, each side multiplied out, so no
    // rounding builds up over the two minutes. Picture 1 gets no tick (1650600 > 1193182), picture
    // 2 gets tick 1 (1650600 <= 2386364) and picture 3 gets tick 2 (3301200 <= 3579546).
    int64_t ticks = 0;
    for (int frame = 1; frame <= 70 * 120; ++frame) {
        // Ticks due by this picture: tick k at k * 1310 * 18 / 1193182 s.
        while ((ticks + 1) * 1310 * 18 * 70 <= int64_t{frame} * 1193182) {
            int16_t pos = 0, row = 0;
            if (p.tick(pos, row)) truth = {.orderPos = pos, .row = row, .speed = 0, .started = true};
            ++ticks;
        }
        truth.speed = p.player.state.speed;
        ASSERT_EQ(tracker.observe(p.song, p.player.state), truth) << "picture " << frame;
    }
}

TEST(HeardRowTracker, FollowsBreaksJumpsAndLoops) {
    Song song;
    song.songLength = 3;
    for (auto& track : song.trackCells) track.fill(kRest);
    // Every entry of every position starts as track 0, and only the first entry of positions 1 and
    // 2 is changed below. Their other entries still name track 0, so an edit to that track reaches
    // those positions as well.
    for (auto& position : song.orderTable) position.fill(0);
    song.orderTable[1][0] = 1;
    song.orderTable[2][0] = 2;
    song.trackCells[0][0] = effectOnly(0x0F03);
    song.trackCells[0][5] = effectOnly(0x0D10);  // break to row 16 of position 1
    song.trackCells[1][18] = effectOnly(0x0E60); // loop start
    song.trackCells[1][20] = effectOnly(0x0E62); // back to 18, twice
    song.trackCells[1][22] = effectOnly(0x0F04);
    song.trackCells[1][24] = effectOnly(0x0B02); // jump to position 2
    song.trackCells[2][3] = effectOnly(0x0F05);
    song.trackCells[2][7] = effectOnly(0x0B00); // back to position 0
    // The speeds set above are 3, 4 and 5, so even a look every third tick comes at least once per
    // row.
    for (int lookEvery : {1, 2, 3}) {
        SongPlayer p(song);
        expectTrackerFollows(p, 600, lookEvery);
    }
}

TEST(HeardRowTracker, AfterSeveralRowStepsBetweenLooksTakesTheRowBeforeTheNext) {
    Song song;
    song.songLength = 1;
    for (auto& track : song.trackCells) track.fill(effectOnly(0x0F01));
    SongPlayer p(song);
    HeardRowTracker tracker;
    int16_t pos = 0, row = 0;
    for (int t = 0; t < 10; ++t) p.tick(pos, row);
    tracker.observe(song, p.player.state);
    // At speed 1 each tick processes a row, so five rows go by between the two looks. For the same
    // reason `row` from the last call is the row just processed.
    for (int t = 0; t < 5; ++t) p.tick(pos, row);
    EXPECT_EQ(tracker.observe(song, p.player.state),
              (HeardRow{.orderPos = 0, .row = row, .speed = 1, .started = true}));
}

TEST(HeardRowTracker, ResetForgetsTheRun) {
    SongPlayer p(builtInSong());
    HeardRowTracker tracker;
    int16_t pos = 0, row = 0;
    for (int t = 0; t < 40; ++t) {
        p.tick(pos, row);
        tracker.observe(p.song, p.player.state);
    }
    tracker.reset();
    EXPECT_FALSE(tracker.heard().started);
    // The second run needs an unticked player: the tracker must take its state as a beginning and
    // not as a jump from where the first run was.
    SongPlayer fresh(builtInSong());
    EXPECT_FALSE(tracker.observe(fresh.song, fresh.player.state).started)
        << "a new run before its first tick";
    fresh.tick(pos, row);
    EXPECT_EQ(tracker.observe(fresh.song, fresh.player.state),
              (HeardRow{.orderPos = 0, .row = 0, .speed = 3, .started = true}));
}

TEST(RowBeforeNext, StepsBackAcrossPositions) {
    Song song;
    song.songLength = 5;
    struct Case {
        int16_t orderPos, row;
        HeardRow heard;
    };
    // The state gives the next row, and the answer is the one before it. Row 0 steps back to row
    // 63 of the previous position, and position 0 wraps to the song's last, 4 of 5.
    const Case cases[] = {
        {2, 5, {.orderPos = 2, .row = 4, .speed = 6, .started = true}},
        {2, 0, {.orderPos = 1, .row = 63, .speed = 6, .started = true}},
        {0, 0, {.orderPos = 4, .row = 63, .speed = 6, .started = true}},
    };
    for (const Case& c : cases) {
        const PlayerState state{
            .speed = 6, .tickCount = 2.0f, .row = c.row, .orderPos = c.orderPos, .arpCounter = 9};
        EXPECT_EQ(rowBeforeNext(song, state), c.heard) << c.orderPos << "/" << c.row;
    }
    EXPECT_FALSE(rowBeforeNext(song, PlayerState{}).started) << "before the first tick";
}

} // namespace
} // namespace gm
