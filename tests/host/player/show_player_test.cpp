// The player's rules on a bare board (no program on it: the retrace edges come as the clock
// passes them, the keys reach a keyboard nobody reads), with a chip whose state is cheap, so that
// every move, every run and every key can be followed edge by edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/player/show_player.h"
#include "machine/board/pc_board.h"
#include "machine/board/vga.h"
#include "tests/support/case_name.h"
#include "tests/support/counting_fm_chip.h"

namespace gm {
namespace {

Ticks s(double seconds) { return secondsToTicks(seconds); }

using CountingChip = testing::CountingFmChip;

// What one run showed.
struct RunSeen {
    RunPlan plan;
    std::vector<std::pair<int64_t, Ticks>> shown; // frames with a verdict of Lands or Shows
    int64_t ahead = 0;                            // edges computed ahead
    bool another = false;                         // runEnded(): another run follows
};

// One run of the player on a bare board until show time `until` (or until the run stops), with
// `atEdge` called after each edge's verdict (moves, keys, scenes).
class BareRun : public MachineHost {
  public:
    using AtEdge = std::function<void(ShowPlayer&, int64_t number, Ticks time)>;
    BareRun(ShowPlayer& player, AtEdge atEdge) : player_(player), atEdge_(std::move(atEdge)) {}
    void onAudio(std::span<const int16_t>) override {}
    void onRetrace(const FrameView& frame) override {
        // What the program does before the edge (a scene starting) and what the viewer does on
        // seeing the frame before it come first.
        if (atEdge_) atEdge_(player_, frame.number, frame.time);
        const EdgeVerdict verdict = player_.atEdge(frame.number, frame.time);
        if (verdict == EdgeVerdict::Ahead) ++seen.ahead;
        if (verdict == EdgeVerdict::Lands || verdict == EdgeVerdict::Shows) {
            seen.shown.emplace_back(frame.number, frame.time);
            // A host shows every frame while it plays, and holds one while paused.
            if (verdict == EdgeVerdict::Lands || !player_.holds())
                player_.shown(player_.runs(), frame.number, frame.time);
        }
    }
    bool pollInput(Ticks now, KeyboardController& keyboard) override { return player_.poll(now, keyboard); }
    RunSeen seen;

  private:
    ShowPlayer& player_;
    AtEdge atEdge_;
};

RunSeen run(ShowPlayer& player, Ticks until, const BareRun::AtEdge& atEdge = {}) {
    BareRun host(player, atEdge);
    PcBoard board(host);
    CountingChip chip;
    board.plugFmChip(&chip);
    host.seen.plan = player.beginRun(board);
    if (host.seen.plan.skipTo != nullptr) board.skipFmUntil(*host.seen.plan.skipTo);
    try {
        board.advanceTo(until);
    } catch (const ShowStopped&) {
        // Only a run that stopped is over; one left at `until` is simply left, as a new run
        // after a move leaves it.
        host.seen.another = player.runEnded();
    }
    return host.seen;
}

// At the first edge at or after `t`, once.
BareRun::AtEdge at(Ticks t, std::function<void(ShowPlayer&)> action) {
    auto done = std::make_shared<bool>(false);
    return [=](ShowPlayer& p, int64_t, Ticks time) {
        if (*done || time < t) return;
        *done = true;
        action(p);
    };
}

TEST(ShowPlayer, TheFirstRunLandsOnTheFirstFrameAndPlaysOrWaits) {
    for (const bool startPlaying : {true, false}) {
        ShowPlayer player({.startsAs = startPlaying ? Lands::Playing : Lands::Ready});
        EXPECT_EQ(player.state(), ShowPlayerState::Loading);
        EXPECT_FALSE(player.move(Move::Ahead).changed) << "nothing on screen to move from";
        const RunSeen first = run(player, s(1));
        ASSERT_FALSE(first.shown.empty());
        EXPECT_EQ(first.shown.front().first, 1);
        EXPECT_EQ(first.ahead, 0);
        EXPECT_EQ(player.state(), startPlaying ? ShowPlayerState::Playing : ShowPlayerState::Ready);
        EXPECT_EQ(player.heardFrom(), 0) << "from power-on";
    }
}

// Plays to `seconds` and pauses there.
void playTo(ShowPlayer& player, double seconds) {
    run(player, s(seconds + 0.015), at(s(seconds), [](ShowPlayer& p) { p.move(Move::PlayOrPause); }));
}

struct TargetCase {
    const char* name;
    double playedTo;
    std::optional<double> until;
    std::vector<std::pair<Move, double>> moves; // in a row
    double target;                              // seconds from the frame on screen, or absolute
    bool fromScreen;
};

class MoveTargets : public ::testing::TestWithParam<TargetCase> {};

TEST_P(MoveTargets, CountFromTheFrameOnScreenAddUpInARowAndStayInTheRun) {
    const TargetCase& c = GetParam();
    ShowPlayerOptions options;
    if (c.until) options.until = s(*c.until);
    ShowPlayer player(options);
    playTo(player, c.playedTo);
    const Ticks screen = player.shownTime();
    ASSERT_GE(screen, s(c.playedTo) - s(0.02));
    for (const auto& [move, value] : c.moves) EXPECT_TRUE(player.move(move, value).newRun);
    const Ticks offset = c.target < 0 ? -s(-c.target) : s(c.target);
    EXPECT_EQ(player.target(), c.fromScreen ? screen + offset : offset);
    EXPECT_EQ(player.state(), ShowPlayerState::Computing);
    EXPECT_TRUE(player.holds()) << "it was paused";
}

INSTANTIATE_TEST_SUITE_P(
    Moves, MoveTargets,
    ::testing::Values(
        TargetCase{"Back", 20, std::nullopt, {{Move::Back, 0}}, -5, true},
        TargetCase{"BackTwiceAndAheadInARow",
                   20,
                   std::nullopt,
                   {{Move::Back, 0}, {Move::Back, 0}, {Move::Ahead, 0}},
                   -5,
                   true},
        TargetCase{"BackPastTheStart", 3, std::nullopt, {{Move::Back, 0}}, 0, false},
        TargetCase{"ToStart", 20, std::nullopt, {{Move::ToStart, 0}}, 0, false},
        TargetCase{"AheadWithinTheStopTime", 12, 20.0, {{Move::Ahead, 0}}, 5, true},
        TargetCase{"AheadPastTheStopTimeGoesToItsLastTick", 12, 15.0, {{Move::Ahead, 0}}, 15.0 - 1e-7, false},
        TargetCase{"ToPastSixHundredSeconds", 2, std::nullopt, {{Move::To, 9999}}, 600, false},
        TargetCase{"ToAMoment", 2, std::nullopt, {{Move::To, 48.5}}, 48.5, false},
        TargetCase{"FiveTenthsOfTheStopTime", 2, 30.0, {{Move::Tenths, 5}}, 15, false},
        TargetCase{"NoTenthsOfTheRun", 8, 30.0, {{Move::Tenths, 0}}, 0, false}),
    CaseName());

TEST(ShowPlayer, AMovePastTheEndOfARunThatEndedLandsOnItsLastFrame) {
    ShowPlayer player({.until = s(3)});
    const RunSeen first = run(player, s(10));
    EXPECT_FALSE(first.another);
    EXPECT_TRUE(player.runOver());
    const Ticks last = first.shown.back().second;
    EXPECT_LT(last, s(3));
    EXPECT_TRUE(player.move(Move::Ahead).newRun);
    EXPECT_EQ(player.target(), last) << "the run's end, once known";
    const RunSeen landing = run(player, s(10));
    ASSERT_FALSE(landing.shown.empty());
    EXPECT_EQ(landing.shown.front().second, last);
    EXPECT_EQ(landing.shown.size(), 1u);
}

TEST(ShowPlayer, ARunThatEndsBeforeItsTargetIsFollowedByOneThatLandsOnItsLastFrame) {
    // The stop time comes before the moment sought: nothing of that run is shown; the next one
    // lands on the last frame before the stop and plays on from there.
    ShowPlayer player({.until = s(3)});
    run(player, s(1.5), at(s(1), [](ShowPlayer& p) { EXPECT_TRUE(p.move(Move::Ahead).newRun); }));
    const RunSeen ahead = run(player, s(10));
    EXPECT_TRUE(ahead.shown.empty());
    EXPECT_TRUE(ahead.another);
    const RunSeen landing = run(player, s(10));
    ASSERT_EQ(landing.shown.size(), 1u);
    EXPECT_EQ(landing.plan.target, landing.shown.front().second);
    EXPECT_EQ(player.state(), ShowPlayerState::Playing);
}

TEST(ShowPlayer, AFirstRunWhoseStartLiesPastTheEndOfItsShowSaysSo) {
    ShowPlayer player({.script = parseKeyList("esc@1"), .startAt = s(5)});
    const RunSeen first = run(player, s(10));
    EXPECT_TRUE(first.shown.empty());
    EXPECT_FALSE(first.another);
    EXPECT_TRUE(player.startNeverCame());
}

TEST(ShowPlayer, FrameStepsLandOnTheNextAndThePreviousFrameAndHoldIt) {
    ShowPlayer player;
    playTo(player, 2);
    const int64_t screen = player.shownNumber();
    ASSERT_GT(screen, 100);
    EXPECT_TRUE(player.move(Move::FrameOn).newRun);
    RunSeen on = run(player, s(4));
    ASSERT_FALSE(on.shown.empty());
    EXPECT_EQ(on.shown.front().first, screen + 1);
    EXPECT_EQ(player.state(), ShowPlayerState::Paused);
    player.shown(player.runs(), on.shown.front().first, on.shown.front().second);
    // Back twice in a row: two frames before the frame on screen.
    player.move(Move::FrameBack);
    player.move(Move::FrameBack);
    RunSeen back = run(player, s(4));
    ASSERT_FALSE(back.shown.empty());
    EXPECT_EQ(back.shown.front().first, screen - 1);
    EXPECT_EQ(player.state(), ShowPlayerState::Paused);
    // In a row after a move to a moment: from the frame that move lands on, not the one on screen.
    player.shown(player.runs(), back.shown.front().first, back.shown.front().second);
    player.move(Move::To, 3);
    player.move(Move::FrameOn);
    const RunSeen after = run(player, s(4));
    ASSERT_FALSE(after.shown.empty());
    EXPECT_GT(after.shown.front().second, s(3) + kGraphicsFrameTiming.ticksFor(1) - 1);
    EXPECT_LT(after.shown.front().second, s(3) + kGraphicsFrameTiming.ticksFor(2));
    EXPECT_EQ(player.state(), ShowPlayerState::Paused);
    // From playing, a step pauses.
    player.shown(player.runs(), back.shown.front().first, back.shown.front().second);
    player.move(Move::PlayOrPause);
    EXPECT_EQ(player.state(), ShowPlayerState::Playing);
    player.move(Move::FrameBack);
    EXPECT_TRUE(player.holds());
}

TEST(ShowPlayer, ChapterMovesGoToTheStartsOfScenesWhereverTheRunHasThem) {
    // Scenes start at 1 s and 2 s in this run; the third, at 3.3 s, is not known when the viewer
    // moves to it.
    const auto scenes = [](ShowPlayer& p, int64_t, Ticks time) {
        for (const auto& [scene, when] : {std::pair{0, 0.0}, {1, 1.0}, {2, 2.0}, {3, 3.3}})
            if (time >= s(when) && time < s(when) + s(0.0143)) p.sceneStarting(scene, s(when));
    };
    ShowPlayer player;
    run(player, s(2.5), [&](ShowPlayer& p, int64_t n, Ticks t) {
        scenes(p, n, t);
        if (t >= s(2.2) && t < s(2.215)) p.typed(*scanCodeNamed("space"), true); // held on
        if (t >= s(2.4) && p.state() == ShowPlayerState::Playing) {
            EXPECT_TRUE(p.move(Move::NextScene).newRun);
        }
    });
    const RunSeen next = run(player, s(5), scenes);
    ASSERT_FALSE(next.shown.empty());
    ASSERT_EQ(next.plan.keys.size(), 1u);
    // The key held when the viewer moved is let go just after where the run watched came to: the
    // scene moved to may wait for its release.
    EXPECT_GT(next.plan.keys[0].releaseAt, s(2.38));
    EXPECT_LT(next.plan.keys[0].releaseAt, s(2.52));
    EXPECT_GE(next.shown.front().second, s(3.3));
    EXPECT_LT(next.shown.front().second, s(3.3) + s(0.0143)) << "the scene's first frame";
    EXPECT_EQ(player.sceneAt(player.shownTime()), 3);
    // This scene's start, and within a second of it the one before.
    player.shown(player.runs(), next.shown.back().first, next.shown.back().second);
    player.move(Move::ThisScene);
    EXPECT_EQ(player.target(), s(3.3));
    EXPECT_TRUE(player.move(Move::ThisScene).newRun);
    EXPECT_EQ(player.target(), s(2.0)) << "moves in a row: within a second of a start, the one before";
}

// The key list a run starts with, as text.
std::string keysOf(const RunPlan& plan) {
    std::string text;
    for (const KeyPress& k : plan.keys)
        text += std::string(*scanCodeName(k.key)) + "@" + std::to_string(k.pressAt) + " ";
    return text;
}

TEST(ShowPlayer, TheScriptStaysWholeAndTheViewersKeysAfterTheMomentGo) {
    const std::vector<KeyPress> script = parseKeyList("space@30+2");
    ShowPlayer player({.script = script});
    const ScanCode x = *scanCodeNamed("x");
    const ScanCode y = *scanCodeNamed("y");
    const ScanCode z = *scanCodeNamed("z");
    run(player, s(13), [&](ShowPlayer& p, int64_t, Ticks t) {
        if (t >= s(5) && t < s(5.014)) p.typed(x, true), p.typed(x, false);   // a tap before the moment
        if (t >= s(8) && t < s(8.014)) p.typed(y, true);                      // held across it
        if (t >= s(12) && t < s(12.014)) p.typed(z, true), p.typed(z, false); // after it
    });
    player.move(Move::To, 10);
    const RunSeen after = run(player, s(11));
    const std::vector<KeyPress>& keys = after.plan.keys;
    ASSERT_EQ(keys.size(), 3u) << keysOf(after.plan);
    EXPECT_EQ(keys[0], script[0]) << "the script as it was";
    EXPECT_EQ(keys[1].key, x);
    EXPECT_GE(keys[1].pressAt, s(5));
    EXPECT_EQ(keys[2].key, y);
    EXPECT_EQ(keys[2].releaseAt, s(10)) << "let go at the moment sought";
    // A link to a moment names the script as written and the viewer's keys before it.
    const std::string link = player.linkKeys(s(10.5));
    EXPECT_EQ(link.find("space@30+2"), 0u) << link;
    EXPECT_NE(link.find("x@5.0"), std::string::npos) << link;
    EXPECT_EQ(link.find("z@"), std::string::npos) << link;
}

TEST(ShowPlayer, KeysTypedWhilePausedOrComputingWaitUntilItPlays) {
    ShowPlayer player;
    const ScanCode x = *scanCodeNamed("x");
    int64_t pausedAt = 0;
    run(player, s(3), [&](ShowPlayer& p, int64_t n, Ticks t) {
        if (t >= s(1) && pausedAt == 0) {
            p.move(Move::PlayOrPause);
            p.typed(x, true);
            p.typed(x, false);
            pausedAt = n;
        }
        if (t >= s(2) && p.state() == ShowPlayerState::Paused) p.move(Move::PlayOrPause);
    });
    const std::vector<KeyPress> typed = parseKeyList(player.control().keyListBefore(s(3)));
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_GE(typed[0].pressAt, s(2) - s(0.001)) << "handed on once it played";
}

TEST(ShowPlayer, TheTrailKeepsWhatHoldsForTheRunToCome) {
    ShowPlayer player;
    const ScanCode x = *scanCodeNamed("x");
    run(player, s(20.5), at(s(15), [&](ShowPlayer& p) { p.typed(x, true), p.typed(x, false); }));
    EXPECT_EQ(player.trail().size(), 21u);
    // Back to 10 s: the key at 15 s goes, and with it what the run left after it.
    player.move(Move::To, 10);
    const RunSeen back = run(player, s(11));
    ASSERT_NE(back.plan.skipTo, nullptr);
    EXPECT_LE(back.plan.skipTo->time, s(10));
    EXPECT_GE(back.plan.skipTo->time, s(9)) << "the trail's, a second before";
    EXPECT_LE(player.trail().latestAtOrBefore(s(100))->time, s(15.02));
    // Without a key that goes, nothing is lost: on to 11.5 s and back to 3 s keeps 11 s.
    player.shown(player.runs(), back.shown.back().first, back.shown.back().second);
    player.move(Move::To, 3);
    run(player, s(4));
    ASSERT_NE(player.trail().latestAtOrBefore(s(11.5)), nullptr);
    EXPECT_GE(player.trail().latestAtOrBefore(s(11.5))->time, s(11));
}

TEST(ShowPlayer, PlayAndPauseActInEveryState) {
    ShowPlayer player({.startsAs = Lands::Ready});
    run(player, s(1));
    EXPECT_EQ(player.state(), ShowPlayerState::Ready);
    // Play and pause say what they mean: a second one changes nothing.
    const struct {
        Move move;
        bool changes;
        ShowPlayerState after;
    } steps[] = {{Move::Play, true, ShowPlayerState::Playing},
                 {Move::Play, false, ShowPlayerState::Playing},
                 {Move::Pause, true, ShowPlayerState::Paused},
                 {Move::Pause, false, ShowPlayerState::Paused},
                 {Move::PlayOrPause, true, ShowPlayerState::Playing},
                 {Move::PlayOrPause, true, ShowPlayerState::Paused}};
    for (const auto& step : steps) {
        const PlayerDo todo = player.move(step.move);
        EXPECT_EQ(todo.changed, step.changes) << moveName(step.move);
        EXPECT_EQ(player.state(), step.after) << moveName(step.move);
        EXPECT_EQ(todo.holds, step.after != ShowPlayerState::Playing);
    }
    EXPECT_TRUE(player.move(Move::Ahead).newRun);
    // While it computes, play and pause say how it lands.
    EXPECT_FALSE(player.move(Move::PlayOrPause).holds);
    run(player, s(8));
    EXPECT_EQ(player.state(), ShowPlayerState::Playing);
    // The viewer ends the show: Ended, and played again from the session's start.
    run(player, s(9), at(s(8.5), [](ShowPlayer& p) { p.leave(); }));
    EXPECT_EQ(player.state(), ShowPlayerState::Ended);
    EXPECT_TRUE(player.move(Move::PlayOrPause).newRun);
    const RunSeen again = run(player, s(1));
    ASSERT_FALSE(again.shown.empty());
    EXPECT_EQ(again.shown.front().first, 1);
    EXPECT_EQ(player.state(), ShowPlayerState::Playing);
}

// A table of the show without keys, a snapshot just after 0, 5, 10, ... s.
std::vector<uint8_t> tableEveryFiveSeconds(int count) {
    std::vector<uint8_t> table = snapshotTableHeader(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        FmSnapshot snapshot;
        snapshot.edge = i * 350;
        snapshot.time = s(5.0 * i) + 1000;
        snapshot.chip = {static_cast<uint8_t>(i)};
        appendSnapshot(table, snapshot);
    }
    appendSceneStarts(table, std::vector<Ticks>{});
    sealSnapshotTable(table);
    return table;
}

TEST(ShowPlayer, TheChipIsLeftOutToTheLatestSnapshotThatHoldsForTheRunsKeys) {
    const std::vector<uint8_t> bytes = tableEveryFiveSeconds(20);
    const ShowSnapshots table(bytes);
    ASSERT_EQ(table.check(), TableCheck::Used);
    const struct {
        const char* name;
        double startAt;
        const char* script;
        double skipsTo; // -1: the chip is computed from the start
    } cases[] = {
        {"no keys: the table's latest before the start", 17, "", 15},
        {"a key: the table's latest before it", 17, "space@12+0.5", 10},
        {"a key after the start changes nothing before it", 17, "space@30", 15},
        {"before the table's first", 0, "", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShowPlayer player({.script = *c.script ? parseKeyList(c.script) : std::vector<KeyPress>{},
                           .startAt = s(c.startAt),
                           .table = &table});
        const RunSeen first = run(player, s(0.1));
        if (c.skipsTo < 0) {
            EXPECT_EQ(first.plan.skipTo, nullptr);
            continue;
        }
        ASSERT_NE(first.plan.skipTo, nullptr);
        EXPECT_EQ(first.plan.skipTo->time, s(c.skipsTo) + 1000);
    }
    // The trail's, where it is closer than the table's: it holds for the run it left.
    ShowPlayer player({.table = &table});
    playTo(player, 18.5);
    player.move(Move::To, 17.5);
    const RunSeen back = run(player, s(0.1));
    ASSERT_NE(back.plan.skipTo, nullptr);
    EXPECT_GE(back.plan.skipTo->time, s(17));
    EXPECT_LT(back.plan.skipTo->time, s(17.02));
}

} // namespace
} // namespace gm
