// The window host: shows the show in an SDL window with sound, at the pace of the sound card
// (or of the wall clock without one; see ShowClock). The machine computes a little ahead of the
// sound being played, its frames kept in a short ring; once per display refresh the window
// presents the frame belonging to the show time being heard, so picture and sound stay
// together, and 70 Hz content on a 60 Hz display drops frames evenly (one in seven) instead of
// slowing down or stuttering. Every key event of the window but the player's keys reaches the
// emulated keyboard as its set-1 scan code; Esc and closing the window also end the show at
// once, Alt+Enter and F11 toggle fullscreen, Ctrl+F5 saves the picture as the window shows it as
// a PNG in the working folder. Fullscreen covers the display, with or without a window manager;
// the mouse cursor hides in fullscreen and after two seconds at rest. The icon is a picture of
// the show.
//
// The window is a player too (player.h). A pause holds the show clock and the sound; the
// machine waits for the clock, so the frames go on where they stopped, while the window keeps
// handling its events. A seek ends the run (as Esc would, but the window stays) and a new one
// starts: with the key events of the run before the moment sought, the FM chip left out up to
// the latest snapshot that holds for them (from the trail the runs leave, or the table of the
// show without keys), computed ahead to the first retrace edge at or after that moment without
// showing or playing, and shown from there. The window keeps the last frame meanwhile.
//
// One host serves every run of a session: after each run goesOn() says whether another follows,
// and startRun() begins it on the new run's board (driver/window_run.cpp does both).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/audio/audio_figures.h"
#include "host/control/chip_snapshots.h"
#include "host/control/key_schedule.h"
#include "host/control/show_control.h"
#include "host/pacing/frame_ring.h"
#include "host/pacing/present_schedule.h"
#include "host/pacing/show_clock.h"
#include "host/window/cursor_idle.h"
#include "host/window/display_geometry.h"
#include "host/window/player.h"
#include "machine/board/pc_board.h"
#include "machine/board/scanout.h"
#include "machine/machine_host.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace gm {

class AudioOutput;
class FrameScaler;

// What the player shows at a picture drawn on the display.
struct PlayerView {
    int run = 0;             // the runs started so far, this one included
    int64_t frameNumber = 0; // the frame on the display; 0 before the first
    Ticks frameTime = 0;
    Ticks showTime = 0; // the show clock
    bool paused = false;
    bool seeking = false;   // a seek computes ahead: the frame is still the last one shown
    float gain = 1.0f;      // what the sound card is asked to play at
    std::string_view title; // the window's title
};

// Sees what the window does, from inside: the tests type their keys from presented(), as a
// viewer would on seeing the picture, and compare what it kept and handed on with headless runs.
class WindowObserver {
  public:
    virtual ~WindowObserver() = default;
    // A run starts: from the show's start (`from` 0), or after a seek computing ahead to `from`
    // with `keys` (the key events of the run before it), the chip skipped to `skipTo` (or not).
    virtual void runStarting(Ticks /*from*/, const std::vector<KeyPress>& /*keys*/,
                             const FmSnapshot* /*skipTo*/) {}
    // A run ended; `keyList` replays it (as keyList() of the window).
    virtual void runEnded(const std::string& /*keyList*/) {}
    // A frame kept to be shown; the frames a seek computes ahead are not.
    virtual void frameKept(const FrameView& /*frame*/) {}
    // Samples handed to the sound card; `first` is the show's index of the first of them.
    virtual void soundHanded(int64_t /*first*/, std::span<const int16_t> /*samples*/) {}
    virtual void presented(const PlayerView& /*view*/) {}
};

struct WindowOptions {
    bool fullscreen = false;
    std::optional<PixelSize> size; // default: defaultWindowSize of the desktop
    Scaling scaling = Scaling::Sharp;
    std::optional<Ticks> until;
    std::vector<KeyPress> keys;
    std::string screenshotFolder;             // empty: the working folder
    std::shared_ptr<const IndexedFrame> icon; // the window's icon is made from it; none: no icon
    // The chip snapshots of the show without keys, for the FM core that made them; none: seeks
    // compute the chip from the trail's snapshots, or from the start.
    const ShowSnapshots* showSnapshots = nullptr;
    WindowObserver* observer = nullptr;
};

// There is no display to open a window on; the message says so.
class NoDisplay : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct WindowFigures {
    int64_t framesEmulated = 0;  // retrace edges the machine computed to be shown
    int64_t framesPresented = 0; // of those, presented on the display
    int64_t presents = 0;        // pictures drawn on the display, a frame presented again included
    int64_t longestDropRun = 0;  // most frames in a row never presented
    int refreshHz = 0;
    bool displayPaced = false;       // presents waited for the display's refresh
    int64_t paceRebases = 0;         // times the machine fell behind the wall clock and it waited
    double wallSeconds = 0;          // from the first frame to the end
    double showSeconds = 0;          // show time at the end
    double wallPacedSeconds = 0;     // of the wall time, paced by the wall clock instead of sound
    double pausedSeconds = 0;        // of the wall time, paused
    int64_t seeks = 0;               // runs started at a moment sought
    int64_t framesComputedAhead = 0; // frames those runs computed before the moment, not shown
    double seekLongestMs = 0;        // from a seek's run starting to its first frame
    double seekMeanMs = 0;
    std::string renderer;
    bool vsync = false;
    bool audio = false;
    AudioFigures audioFigures;
};

class WindowHost : public MachineHost {
  public:
    // Opens the window and, if there is one, the audio device. Throws NoDisplay.
    explicit WindowHost(const WindowOptions& options);
    ~WindowHost() override;
    WindowHost(const WindowHost&) = delete;
    WindowHost& operator=(const WindowHost&) = delete;

    // Why the show plays silent; empty when the audio device opened.
    const std::string& silentReason() const { return silentReason_; }

    // Before a run, on its board: the first from the show's start with the scripted keys, each
    // after a seek from the moment sought. Gives the snapshot to skip the FM chip to
    // (PcBoard::skipFmUntil), which lasts until the next run starts, or null.
    const FmSnapshot* startRun(const PcBoard& board);
    // After a run: whether another follows, for a seek asked for (also while the last frames
    // play out), or for a seek ahead that passed the run's end, which then lands on the run's
    // last frame. Otherwise, unless the viewer left, it plays out the frames and sound computed
    // ahead first (waiting while paused).
    bool goesOn();

    void onAudio(std::span<const int16_t> samples) override;
    void onRetrace(const FrameView& frame) override;
    bool pollInput(Ticks now, KeyboardController& keyboard) override;

    // Unless the viewer left or goesOn() did it, plays out the frames and sound computed ahead;
    // then fades the sound out and closes the audio device.
    void finish();
    WindowFigures figures() const;
    // The key events of the run watched last, typed and scripted, as a key list that replays
    // it: after seeks, the key events before the last moment sought, then those after it (left
    // while a seek computed, the run shown before it).
    std::string keyList() const { return computing_ ? watched_.keyList() : control_.keyList(); }

  private:
    struct HeldKey {
        ScanCode code;
        bool pressed = false;
    };

    Ticks showTimeAt(int64_t wallNs);
    // Presents frames as the display refreshes until the show time reaches `target` (or the
    // wall clock `giveUpNs`, which waits while paused); returns early when the run is to stop.
    void playUntil(Ticks target, int64_t giveUpNs = INT64_MAX);
    // The frames and sound computed ahead, to the run's last frame.
    void playOut();
    void present(Ticks showTime);
    // Takes the window's events: the player's and the window's keys act at once, the show's
    // wait for the next retrace edge's input.
    void pumpEvents();
    void handleEvent(const SDL_Event& event);
    void act(PlayerKey key);
    void seek(PlayerKey key);
    void setPaused(bool paused);
    // The first frame at or after the moment sought: the run is shown and heard from here on.
    void goLive(Ticks edge);
    bool stopping() const { return viewerLeft_ || seekAsked_; }
    void updateTitle(int64_t nowNs);
    bool fullscreen() const;
    void setFullscreen(bool on);
    void showCursorAsDue();
    void saveScreenshotOfCurrentFrame();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<FrameScaler> scaler_;
    std::unique_ptr<AudioOutput> audio_;
    std::string silentReason_;
    std::string screenshotFolder_;
    // Without a window manager fullscreen is a borderless window over the display; the window's
    // place to go back to.
    bool noWindowManager_ = false;
    bool coveringDisplay_ = false;
    PixelRect windowed_;
    CursorIdle cursor_;
    bool cursorShown_ = true;
    FrameRing frames_;
    std::optional<Ticks> until_;
    std::vector<KeyPress> scriptedKeys_; // the first run's
    ShowControl control_;
    ShowControl watched_; // the run last shown, which a seek goes on from
    ShowClock clock_;
    std::optional<PresentSchedule> schedule_;
    Ticks lead_ = 0;           // how far the machine computes ahead of the show time
    Ticks lastEdge_ = 0;       // the latest edge computed to be shown
    Ticks showTime_ = 0;       // the show time last read
    Ticks presentedTime_ = -1; // the time of the frame on the display; -1 before the first
    int64_t presentedNumber_ = 0;
    bool uploadDue_ = false; // the next frame presented is the first of a run after a seek
    bool viewerLeft_ = false;
    bool finished_ = false;
    bool playedOut_ = false;

    // Show keys typed and not yet handed to the keyboard, in order; the keys the viewer holds
    // down in this run (a release of a key pressed in a run that is gone is not passed on).
    std::vector<HeldKey> heldBack_;
    std::vector<ScanCode> down_;

    // The player.
    WindowObserver* observer_ = nullptr;
    const ShowSnapshots* table_;
    SnapshotTrail trail_;
    const PcBoard* board_ = nullptr;
    int runs_ = 0;
    bool seekAsked_ = false; // the run stops at its next edge, and another goes on from seekTo_
    bool computing_ = false; // the run computes ahead to seekTo_ without showing
    bool landing_ = false;   // the run lands on the last frame of the run before it
    Ticks seekTo_ = 0;
    std::optional<FmSnapshot> runSkip_;
    Ticks lastComputed_ = -1; // the run's latest edge, shown or not
    int64_t samplesSeen_ = 0; // the run's samples so far
    int64_t pumpedNs_ = 0;    // the last time the events were taken while computing
    bool paused_ = false;
    int64_t pausedNs_ = 0; // when the pause began
    int64_t pausedTotalNs_ = 0;
    Volume volume_;
    std::string title_ = "Gravel Moon";
    TitleNotes titleNotes_;
    int64_t atNoteUntilNs_ = 0;     // the moment a seek landed on is noted until then
    int64_t volumeNoteUntilNs_ = 0; // the volume just set is noted until then
    int64_t seekStartNs_ = 0;

    bool refreshDue_ = false; // a window event asks for the picture to be drawn again
    int refreshHz_ = 0;
    bool vsync_ = false;
    std::string rendererName_;
    int64_t startNs_ = 0;
    int64_t endNs_ = 0;
    int64_t framesEmulated_ = 0;
    int64_t framesPresented_ = 0;
    int64_t presents_ = 0;
    int64_t longestDropRun_ = 0;
    int64_t seeks_ = 0;
    int64_t framesComputedAhead_ = 0;
    int64_t seekLongestNs_ = 0;
    int64_t seekTotalNs_ = 0;
};

} // namespace gm
