// The player: what every host that shows the show to a viewer does alike (the window, the page's
// engine, and the headless run that starts at a moment). It holds the player's state, the rules
// of every move, the key list of the run watched, the trail of chip snapshots and the scenes'
// starts, and it says how each run starts and what becomes of each of its retrace edges. The
// hosts turn their input into moves and show what the player says; they keep no rules of their
// own. Pure logic: no clock of the real world, no window, no files.
//
// A session is a chain of runs of the show, each from the show's start (the machine has no other
// way to get somewhere): the first from the session's start, and one after each move that goes
// elsewhere in the show. A run computes ahead without showing or playing to the first retrace edge
// at or after its target, and is shown and heard from there on (it "lands"). Most of the cost of
// running ahead is the FM chip, and nothing else depends on it, so a run leaves the chip out up to
// the latest snapshot of it that holds for the run's keys (from the table of the show without keys,
// or from the trail the runs before it left) and takes the chip's state there.
//
// The rules of a move:
// - It counts from the frame on screen, or from the target of the move before it while a run
//   still computes towards that one (moves in a row add up).
// - Its target is never before 0 and never after the end of the run watched: the last tick
//   before the stop time, the run's last frame once it has ended, and at most 600 s in. A run
//   that ends before its target lands on its last frame (a run of its own computes to it), and the
//   player stays a player there.
// - The scripted keys of the session (--keys, ?keys=) are its plan and stay whole through every
//   move; the viewer's own key events after the moment sought are dropped, those before it kept
//   (a key held across that moment is let go there). Keys typed while paused or while a run
//   computes ahead wait until it plays.
// - The trail keeps only snapshots that hold for the run to come: a move drops those after the
//   first moment at which its keys differ from the run watched.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/control/chip_snapshots.h"
#include "host/control/key_schedule.h"
#include "host/control/show_control.h"
#include "machine/board/clock.h"
#include "machine/board/keyboard.h"
#include "machine/board/pc_board.h"

namespace gm {

inline constexpr int kPlayerSceneCount = 5;
inline constexpr double kSeekStepSeconds = 5.0;
// A link or a move goes at most this far into the show (the end scroller repeats until the viewer
// leaves, so every moment exists).
inline constexpr double kLatestMomentSeconds = 600.0;
// Within this long after a scene's start, "this scene's start" means the one before it.
inline constexpr double kChapterBackSeconds = 1.0;

// "title", "text plasma", "rotozoomer", "wireframe torus", "end scroller".
std::string_view sceneName(int scene);

enum class ShowPlayerState {
    Loading,   // the session's first run computes ahead to its start
    Ready,     // its first frame is shown, waiting to be played (a page waits for a gesture)
    Playing,   // shown and heard
    Paused,    // the frame held, the sound held
    Computing, // a run computes ahead to the moment a move asked for; the last frame stays
    Ended,     // the run watched has been shown and heard to its end
};
std::string_view playerStateName(ShowPlayerState state);

enum class Move : int {
    PlayOrPause = 0,
    Back = 1,        // 5 s back
    Ahead = 2,       // 5 s on
    ToStart = 3,     // the start of the show
    FrameOn = 4,     // the next frame, paused
    FrameBack = 5,   // the frame before, paused
    NextScene = 6,   // the start of the next scene
    ThisScene = 7,   // the start of this scene, or of the one before within a second of a start
    Tenths = 8,      // value 0 to 9: that many tenths of the run's length
    To = 9,          // value: a moment in seconds (the seek bar)
    WatchAgain = 10, // the session's start again, playing, without the viewer's keys
    Play = 11,       // play (a gesture, a media key): what PlayOrPause does unless it plays already
    Pause = 12,      // pause, unless paused already
};
inline constexpr int kMoveCount = 13;
// A move by the name a host's input gives it ("playOrPause", "back", ..., "watchAgain").
std::optional<Move> moveNamed(std::string_view name);

// What a move asks of the host.
enum class MoveResult {
    Nothing, // the move changed nothing the host shows (or was not possible now)
    Paused,  // hold the frame and the sound
    Playing, // go on from where the frame and the sound stand
    NewRun,  // stop the run at its next retrace edge and start the next one (beginRun)
};
// "nothing", "paused", "playing", "newRun".
std::string_view moveResultName(MoveResult result);

// What the host does with a retrace edge of the run.
enum class EdgeVerdict {
    Past,  // at or after the stop time, or the run is to stop: nothing
    Ahead, // computed ahead to the target: not shown, not heard
    Lands, // the first frame shown of this run: show it, and hear the samples from its edge on
    Shows, // a frame to show
};

struct ShowPlayerOptions {
    std::optional<Ticks> until{};         // the stop time
    std::vector<KeyPress> script{};       // the scripted keys
    std::string scriptText{};             // the script as the viewer wrote it, for a link; may be empty
    Ticks startAt = 0;                    // where the first run lands
    bool startPlaying = true;             // the first run plays at once; otherwise it waits (Ready)
    bool startPaused = false;             // the first run holds its first frame (Paused)
    const ShowSnapshots* table = nullptr; // the chip's snapshots along the show without keys
    bool keepTrail = true;                // a run that cannot move needs none
};

// How a run starts: where it lands, its keys, and the snapshot the chip is left out to.
struct RunPlan {
    Ticks target = 0;
    int targetScene = -1;               // when >= 0 the run lands at the start of this scene instead
    std::vector<KeyPress> keys;         // the script and the viewer's keys kept, for observers
    const FmSnapshot* skipTo = nullptr; // valid until the next beginRun
};

class ShowPlayer {
  public:
    explicit ShowPlayer(ShowPlayerOptions options = {});

    ShowPlayerState state() const { return state_; }
    // The frame and the sound are held: paused, or computing ahead to land paused.
    bool paused() const {
        return state_ == ShowPlayerState::Paused || state_ == ShowPlayerState::Ready ||
               (state_ == ShowPlayerState::Computing && !playAfter_);
    }

    // --- moves -------------------------------------------------------------------------------

    MoveResult move(Move move, double value = 0);
    // The frame the host shows now.
    void shown(int64_t number, Ticks time);
    int64_t shownNumber() const { return shownNumber_; }
    Ticks shownTime() const { return shownTime_; }
    // The moment a run computes to, while one does (or the last one landed on).
    Ticks target() const { return target_.at; }

    // --- runs --------------------------------------------------------------------------------

    // Before a run, on its board: how it starts. The first call begins the session's first run;
    // each later one the run a move (or a landing) asked for.
    const RunPlan& beginRun(const PcBoard& board);
    // Whether the running run is to stop at its next edge for another.
    bool runAsked() const { return runAsked_; }
    // At every retrace edge of the run (from the host's onRetrace).
    EdgeVerdict atEdge(int64_t number, Ticks time);
    // While the run computes ahead, no picture before this moment is seen (for the host's
    // picturesSeenFrom); 0 once it has landed.
    Ticks picturesSeenFrom() const;
    // Whether the samples the run renders now are heard: from its first frame's edge on (the
    // session's first run from the start: from power-on), until a move asks for another run.
    bool hears() const { return (live_ || fromPowerOn_) && !runAsked_; }
    // The show's index of the first sample the run is heard from.
    int64_t heardFrom() const { return fromPowerOn_ ? 0 : fmSamplesAt(landedAt_); }
    // The run is the session's first, from the show's start: shown and heard as the program
    // starts, with nothing computed ahead to jump over.
    bool fromPowerOn() const { return fromPowerOn_; }
    // At every retrace edge's input: the scripted keys due, then (while playing, or leaving) the
    // keys the viewer typed. False when the run stops here: its stop time, a scripted Esc, a stop
    // signal, the viewer leaving, or a move that asks for another run.
    bool poll(Ticks now, KeyboardController& keyboard);
    // Scene `scene` starts now in the run.
    void sceneStarting(int scene, Ticks now);
    // The run is over (its show ended, it stopped, or its stop time came). True when another run
    // follows: a move asked for one, or the run ended before its target and the next lands on
    // its last frame. False with startNeverCame() when the session's first run ended before its
    // start (a link's keys end the show before its moment).
    bool runEnded();
    bool startNeverCame() const { return startNeverCame_; }
    // No frame of the run watched comes any more: the host plays out what it holds.
    bool runOver() const { return runOver_; }
    // The host has played the run watched out to its end: the player is Ended (moves still act).
    void heardToTheEnd();

    // --- the viewer's keys -------------------------------------------------------------------

    // A key the viewer typed for the show (not a player's key).
    void typed(ScanCode key, bool pressed);
    // The viewer leaves: the keys typed go to the show at the next edge, then the run stops.
    void leave();
    bool leaving() const { return leaving_; }

    // --- what the player knows ---------------------------------------------------------------

    // When each scene starts in the run: as it started, or where it would if no key came from the
    // latest one started; -1 where not known.
    std::array<Ticks, kPlayerSceneCount> sceneStarts() const;
    // The scene at show time `t` of the run (0 before any is known).
    int sceneAt(Ticks t) const;
    // The run's length: the stop time, its end once known, or where its end scroller has shown
    // its list once; never less than the frame on screen.
    Ticks length() const;
    // The latest moment a move may go to now.
    Ticks latestMoment() const;
    // The key events of the run watched as a key list that replays it (--save-keys): the script
    // and the viewer's keys kept, merged, as the keyboard got them.
    std::string keyList() const;
    // The keys of a link to the moment `t`: the script as written (or as the keyboard got it) and
    // the viewer's keys before `t`.
    std::string linkKeys(Ticks t) const;
    // The run's scheduled keys and stop time, and every key event it delivered.
    const ShowControl& control() const { return control_; }
    const SnapshotTrail& trail() const { return trail_; }
    const RunPlan& plan() const { return plan_; }
    bool escapePressed() const { return control_.escapePressed(); }
    // The runs begun so far, this one included.
    int64_t runs() const { return runs_; }

  private:
    // A key event the viewer typed, at the retrace edge it reached the keyboard at.
    struct TypedEvent {
        Ticks edge = 0;
        ScanCode key;
        bool pressed = false;
    };
    struct Target {
        Ticks at = 0;       // the moment (for a scene, the best guess of its start)
        int scene = -1;     // >= 0: the start of this scene, wherever the run has it
        int64_t frame = -1; // >= 0: this frame
    };

    // A move to `to`: the keys kept, the trail trimmed, and the run that lands there asked for.
    MoveResult goTo(Target to, bool playAfter, bool dropAllKept = false);
    Ticks base() const;
    int64_t baseFrame() const;
    Ticks clamp(Ticks t) const;
    bool reached(int64_t number, Ticks time) const;
    void land(int64_t number, Ticks time);
    std::vector<KeyPress> runKeys() const;
    // The time of edge `number` in the run or in the run watched before it.
    std::optional<Ticks> edgeTime(int64_t number) const;
    // The scenes' starts known for the run: its own, and those of the run watched before it up
    // to where the two part.
    std::array<Ticks, kPlayerSceneCount> knownStarts() const;
    // When each scene starts in the show without keys, and (the last) where its end scroller has
    // shown its list once: the table's, or none.
    const std::vector<Ticks>& plainStarts() const;
    // How far the run is from the show without keys: its latest scene started against the same.
    Ticks shiftFromPlain(const std::array<Ticks, kPlayerSceneCount>& known) const;

    ShowPlayerOptions options_;
    ShowPlayerState state_ = ShowPlayerState::Loading;
    bool first_ = true; // the session's first run has not landed yet
    bool live_ = false; // the run has landed
    bool runAsked_ = false;
    bool playAfter_ = false; // whether a computing run lands playing or paused
    bool startNeverCame_ = false;
    bool runOver_ = false;
    bool leaving_ = false;
    bool fromPowerOn_ = false; // the session's first run, from the show's start
    Ticks landedAt_ = 0;
    Target target_{};
    int64_t shownNumber_ = 0;
    Ticks shownTime_ = 0;
    int64_t runs_ = 0;

    ShowControl control_; // the run's
    ShowControl watched_; // the run watched last, while another computes ahead
    bool watchedSet_ = false;
    std::vector<TypedEvent> kept_;   // the viewer's key events kept for the runs to come
    std::vector<TypedEvent> typing_; // typed and not yet handed to the keyboard
    std::vector<ScanCode> down_;     // typed keys held down in this run
    SnapshotTrail trail_;
    std::optional<FmSnapshot> skip_;
    RunPlan plan_;
    const PcBoard* board_ = nullptr;

    // The latest retrace edges of a run (numbers and times), without allocating as it plays.
    struct EdgeRing {
        static constexpr size_t kEdges = 2048; // half a minute of frames
        std::array<std::pair<int64_t, Ticks>, kEdges> edges{};
        size_t count = 0;
        void add(int64_t number, Ticks time) { edges[count++ % kEdges] = {number, time}; }
        std::optional<Ticks> timeOf(int64_t number) const;
        // Forgets the edges after `t`.
        void dropAfter(Ticks t);
    };
    // The run's edges; the run watched before it, up to where they part.
    EdgeRing edges_;
    EdgeRing watchedEdges_;
    Ticks lastEdge_ = -1;
    Ticks watchedLastEdge_ = -1;
    std::optional<Ticks> end_; // the last frame of the run watched, once it has ended
    std::array<Ticks, kPlayerSceneCount> starts_{-1, -1, -1, -1, -1};
    std::array<Ticks, kPlayerSceneCount> carried_{-1, -1, -1, -1, -1};
};

} // namespace gm
