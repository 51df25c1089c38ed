// The player: what every host that shows the show to a viewer does alike (the window, the page's
// engine, and the headless run that starts at a moment). It holds the player's state, the rules
// of every move, the key list of the run watched, the trail of chip snapshots and the scenes'
// starts, and it says how each run starts and what becomes of each of its retrace edges. The
// hosts turn their input into the player's events (host/player/input_table.h says which key is
// which) and do what the player says. Pure logic: no clock of the real world, no window, no
// files; the chip's snapshots come through a small interface (FmSnapshotSource).
//
// A session is a chain of runs of the show, each from the show's start (the machine has no other
// way to get somewhere): the first from the session's start, and one after each move that goes
// elsewhere in the show. A run computes ahead without showing or playing to the first retrace edge
// at or after its target, and is shown and heard from there on (it "lands"). Most of the cost of
// running ahead is the FM chip, and nothing else depends on it, so a run leaves the chip out up to
// the latest snapshot of it that holds for the run's keys (from the table of the show without keys,
// or from the trail the runs before it left) and takes the chip's state there.
//
// The player is one state machine: each state carries its own data (PlayerStateData), and one
// function (handle) takes an event and gives the next state and what the host must do.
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
//   (a key held across that moment is let go there). Keys pressed or let go while paused or while
//   a run computes ahead reach the show when it plays.
// - The trail keeps only snapshots that hold for the run to come: a move drops those after the
//   first moment at which its keys differ from the run watched.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "host/control/chip_snapshots.h"
#include "host/control/key_schedule.h"
#include "host/control/show_control.h"
#include "machine/board/clock.h"
#include "machine/board/keyboard.h"
#include "machine/fm/fm_card.h"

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
// "playOrPause", "back", ..., "pause": a move by the name the page's engine is given it by.
std::optional<Move> moveNamed(std::string_view name);
std::string_view moveName(Move move);

// Where a run a move asked for lands.
struct MoveTarget {
    Ticks at = 0;       // the moment (for a scene, the best guess of its start)
    int scene = -1;     // >= 0: the start of this scene, wherever the run has it
    int64_t frame = -1; // >= 0: this frame
};

// How a run that computes ahead lands: waiting for the viewer to start it, paused or playing.
enum class Lands { Ready, Paused, Playing };

// Why the run watched is over.
enum class EndedBy {
    TheEnd,  // shown and heard to its end
    Leaving, // the viewer ended it (Esc, the window closed): the keys typed go to the show at the
             // run's next edge, then it stops
    NoStart, // the session's start lies past the end of its show (a link's keys end it before)
};

// The player's states, each with its own data.
namespace player_state {
struct Loading { // the session's first run computes ahead to its start
    Lands lands = Lands::Ready;
};
struct Ready {};   // its first frame is shown, waiting to be played (a page waits for a gesture)
struct Playing {}; // shown and heard
struct Paused {};  // the frame held, the sound held
struct Computing { // a run computes ahead to the moment a move asked for; the last frame stays
    MoveTarget to;
    Lands lands = Lands::Paused;
    int64_t run = 0; // the run that computes to it: begun, or the next to begin
};
struct Ended { // the run watched is over
    EndedBy by = EndedBy::TheEnd;
};
} // namespace player_state
using PlayerStateData = std::variant<player_state::Loading, player_state::Ready, player_state::Playing,
                                     player_state::Paused, player_state::Computing, player_state::Ended>;

// The states by name, in PlayerStateData's order.
enum class ShowPlayerState { Loading, Ready, Playing, Paused, Computing, Ended };

// What a host shows of a state: the page reads this table from its engine.
struct PlayerStateInfo {
    ShowPlayerState state;
    std::string_view name; // "loading", "ready", "playing", "paused", "computing", "ended"
    bool plays;            // shown and heard: the sound runs and the frame follows it
    bool computes;         // a run computes ahead; the frame shown stays
    bool waits;            // waiting for the viewer to start the show (or to watch it again)
    bool over;             // the run watched is over: its last frame stays
};
std::span<const PlayerStateInfo> playerStates();
const PlayerStateInfo& playerStateInfo(ShowPlayerState state);
std::string_view playerStateName(ShowPlayerState state);

// What the host does with a retrace edge of the run.
enum class EdgeVerdict {
    Past,  // at or after the stop time, or the run is to stop: nothing
    Ahead, // computed ahead to the target: not shown, not heard
    Lands, // the first frame shown of this run: show it, and hear the samples from its edge on
    Shows, // a frame to show
};

// The player's events: what the viewer does, and what becomes of the runs.
namespace player_event {
struct MoveAsked { // a move of the player's (a key, the bar, a gesture, a media key)
    Move move = Move::PlayOrPause;
    double value = 0;
};
struct KeyTyped { // a key for the show, pressed or let go (repeat: the keyboard's own repeat)
    ScanCode key;
    bool pressed = false;
    bool repeat = false;
};
struct Leave {}; // the viewer ends the show
struct Landed {  // the run computing ahead came to its target's edge
    int64_t number = 0;
    Ticks time = 0;
};
struct RunStopped {}; // the run is over: its show ended, it stopped, or its stop time came
struct HeardToEnd {}; // the host has played the run watched out to its end
} // namespace player_event
using PlayerEvent = std::variant<player_event::MoveAsked, player_event::KeyTyped, player_event::Leave,
                                 player_event::Landed, player_event::RunStopped, player_event::HeardToEnd>;

// What the host must do after an event.
struct PlayerDo {
    bool changed = false;   // the state (or what it holds) changed: show it
    bool newRun = false;    // stop the run at its next retrace edge and begin the next (beginRun)
    bool dropSound = false; // the sound queued is of a run that is gone: let it go
    bool holds = false;     // the frame and the sound are held from now on
};

struct ShowPlayerOptions {
    std::optional<Ticks> until{};         // the stop time
    std::vector<KeyPress> script{};       // the scripted keys
    std::string scriptText{};             // the script as the viewer wrote it, for a link; may be empty
    Ticks startAt = 0;                    // where the first run lands
    Lands startsAs = Lands::Playing;      // how the first run lands
    const ShowSnapshots* table = nullptr; // the chip's snapshots along the show without keys
    bool keepTrail = true;                // a run that cannot move needs none
    // The chip runs at least this long before a run's target, where what is shown from there on
    // needs the sound before it (the resampler's filter, the music view's scopes); the largest
    // Ticks: from power-on.
    Ticks chipLead = 0;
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

    // --- the state machine -------------------------------------------------------------------

    // The one function of the player's states: takes an event, moves to the next state and says
    // what the host must do.
    PlayerDo handle(const PlayerEvent& event);
    // The viewer's events, as handle() takes them.
    PlayerDo move(Move move, double value = 0) { return handle(player_event::MoveAsked{move, value}); }
    PlayerDo typed(ScanCode key, bool pressed, bool repeat = false) {
        return handle(player_event::KeyTyped{key, pressed, repeat});
    }
    PlayerDo leave() { return handle(player_event::Leave{}); }

    const PlayerStateData& current() const { return state_; }
    ShowPlayerState state() const { return static_cast<ShowPlayerState>(state_.index()); }
    // The frame and the sound are held: paused, waiting, or computing ahead to land so.
    bool holds() const;
    // The viewer ended the show: the run stops at its next edge, once the keys typed have gone.
    bool leaving() const;
    // The moment a run computes to, while one does (or the last one landed on).
    Ticks target() const { return target_.at; }

    // The frame the host shows now, of its run `run` (runs()); it counts only where a move may
    // count from it: a frame of the run now shown, once it has landed and while no move computes.
    void shown(int64_t run, int64_t number, Ticks time);
    int64_t shownNumber() const { return shownNumber_; }
    Ticks shownTime() const { return shownTime_; }

    // --- runs --------------------------------------------------------------------------------

    // From the next run on, the chip runs at least `lead` before a run's target (the options'
    // chipLead).
    void setChipLead(Ticks lead) { options_.chipLead = lead; }
    // Before a run, on the chip that takes its snapshots (its board): how it starts. The first
    // call begins the session's first run; each later one the run a move (or a landing) asked for.
    const RunPlan& beginRun(const FmSnapshotSource& chip);
    // Whether the running run is to stop at its next edge for another.
    bool runAsked() const;
    // At every retrace edge of the run (from the host's onRetrace).
    EdgeVerdict atEdge(int64_t number, Ticks time);
    // While the run computes ahead, no picture before this moment is seen (for the host's
    // picturesSeenFrom); 0 once it has landed.
    Ticks picturesSeenFrom() const;
    // Whether the samples the run renders now are heard: from its first frame's edge on (the
    // session's first run from the start: from power-on), until a move asks for another run.
    bool hears() const { return (run_.landed || run_.fromPowerOn) && !runAsked(); }
    // The show's index of the first sample the run is heard from.
    int64_t heardFrom() const { return run_.fromPowerOn ? 0 : fmSamplesAt(run_.landedAt); }
    // The run is the session's first, from the show's start: shown and heard as the program
    // starts, with nothing computed ahead to jump over.
    bool fromPowerOn() const { return run_.fromPowerOn; }
    // At every retrace edge's input: the scripted keys due, then (while playing, or leaving) the
    // keys the viewer typed. False when the run stops here: its stop time, a scripted Esc, a stop
    // signal, the viewer leaving, or a move that asks for another run.
    bool poll(Ticks now, KeyboardController& keyboard);
    // Scene `scene` starts now in the run.
    void sceneStarting(int scene, Ticks now);
    // The run is over (handle(RunStopped)): true when another run follows (a move asked for
    // one, or the run ended before its target and the next lands on its last frame).
    bool runEnded() { return handle(player_event::RunStopped{}).newRun; }
    // The session's first run ended before its start (a link's keys end the show before its
    // moment).
    bool startNeverCame() const;
    // No frame of the run watched comes any more: the host plays out what it holds.
    bool runOver() const { return run_.over; }
    // The host has played the run watched out to its end: Ended, if it plays (moves still act).
    void heardToTheEnd() { handle(player_event::HeardToEnd{}); }

    // --- what the player knows ---------------------------------------------------------------

    // When each scene starts in the run: as it started, or where it would if no key came from the
    // latest one started; -1 where not known.
    std::array<Ticks, kPlayerSceneCount> sceneStarts() const;
    // The scene at show time `t` of the run (0 before any is known).
    int sceneAt(Ticks t) const;
    // The run's length: the stop time, its end once known, or where its end scroller has shown
    // its list once; never less than the frame on screen or the moment landed on.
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
    // The runs begun so far, this one included.
    int64_t runs() const { return run_.id; }

  private:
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
    // What the player knows of the run being computed.
    struct RunFacts {
        int64_t id = 0;           // the runs begun so far, this one included
        bool fromPowerOn = false; // the session's first, from the show's start
        bool landed = false;      // its first frame has been shown
        Ticks landedAt = 0;       // that frame's edge
        bool over = false;        // computed to its end: no frame comes any more
        Ticks lastEdge = -1;      // its latest retrace edge
        EdgeRing edges;
        std::array<Ticks, kPlayerSceneCount> starts{-1, -1, -1, -1, -1};
        std::vector<ScanCode> down; // typed keys held down in it
    };
    // What is kept of the run watched while another computes ahead, up to where the two part.
    struct Watched {
        bool set = false;
        ShowControl control;
        EdgeRing edges;
        Ticks lastEdge = -1;
        std::array<Ticks, kPlayerSceneCount> starts{-1, -1, -1, -1, -1};
    };

    PlayerDo onMove(const player_event::MoveAsked& move);
    PlayerDo onKey(const player_event::KeyTyped& key);
    PlayerDo onLeave();
    PlayerDo onLanded(const player_event::Landed& landed);
    PlayerDo onRunStopped();
    PlayerDo onHeardToEnd();
    // The state becomes `next`; what the host does then.
    PlayerDo become(PlayerStateData next, PlayerDo todo = {});
    // Play, pause or turn over how the player is held (PlayOrPause, Play, Pause).
    PlayerDo playOrPause(Move move);
    // A move to `to`: the keys kept, the trail trimmed, and the run that lands there asked for.
    PlayerDo goTo(MoveTarget to, Lands lands, bool dropAllKept = false);
    // Where a move elsewhere goes from `from`, or nothing when it cannot go anywhere.
    std::optional<MoveTarget> targetOf(Move move, double value, Ticks from) const;
    // How a move elsewhere lands from the present state: as it plays or is held; a frame step,
    // paused.
    Lands landsAfter(Move move) const;
    bool computing() const { return std::holds_alternative<player_state::Computing>(state_); }
    bool plays() const { return std::holds_alternative<player_state::Playing>(state_); }
    Ticks base() const;
    int64_t baseFrame() const;
    Ticks clamp(Ticks t) const;
    bool reached(int64_t number, Ticks time) const;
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
    PlayerStateData state_;
    MoveTarget target_{};
    int64_t shownNumber_ = 0;
    Ticks shownTime_ = 0;

    RunFacts run_;
    Watched watched_;
    ShowControl control_; // the run's
    const FmSnapshotSource* chip_ = nullptr;
    // The viewer's key events kept for the runs to come, each at the edge it reached the keyboard
    // at; and those typed and not yet handed to the keyboard.
    std::vector<KeyEvent> kept_;
    std::vector<KeyEvent> typing_;
    SnapshotTrail trail_;
    std::optional<FmSnapshot> skip_;
    RunPlan plan_;
    std::optional<Ticks> end_; // the last frame of the run watched, once it has ended
};

} // namespace gm
