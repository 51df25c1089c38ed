// The window host: shows the show in an SDL window with sound, at the pace of the sound card
// (or of the wall clock without one; see ShowClock). The machine computes a little ahead of the
// sound being played, its frames kept in a short ring; once per display refresh the window
// presents the frame belonging to the show time being heard, so picture and sound stay
// together, and 70 Hz content on a 60 Hz display drops frames evenly (one in seven) instead of
// slowing down or stuttering. The window's keys are the input table's (host/player/input_table.h):
// the player's moves, the volume, V, fullscreen (F, Alt+Enter, F11), Ctrl+F5 (the picture as the
// window shows it, as a PNG in the working folder) and Esc (in fullscreen it leaves fullscreen;
// otherwise the show gets it and the window leaves at once, as on closing it); every other key
// reaches the emulated keyboard as its set-1 scan code. V goes through what the window shows: the
// show, the show with the music view beside it, the music view alone, the scopes alone (see
// MusicViewFeed); the view is drawn for the sample the card is playing, with the row and
// channels of the moment heard.
//
// The window is a player (host/player/show_player.h): its keys are the player's moves, and the
// window does what the player says. A pause holds the show clock and the sound; the machine waits
// for the clock, so the frames go on where they stopped, while the window keeps handling its
// events. A move elsewhere in the show ends the run (as Esc would, but the window stays) and the
// player's next run computes ahead without showing or playing; the window keeps the last frame
// meanwhile and shows the new run from the frame it lands on.
//
// One host serves every run of a session: after each run goesOn() says whether another follows,
// and startRun() begins it on the new run's board (driver/window_run.cpp does both).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/audio/audio_figures.h"
#include "host/music_view/music_view_feed.h"
#include "host/pacing/frame_ring.h"
#include "host/pacing/present_schedule.h"
#include "host/pacing/show_clock.h"
#include "host/player/input_table.h"
#include "host/player/show_player.h"
#include "host/player/volume.h"
#include "host/window/sdl_window.h"
#include "host/window/window_title.h"
#include "machine/board/pc_board.h"
#include "machine/board/scanout.h"
#include "machine/machine_host.h"

union SDL_Event;

namespace gm {

class AudioOutput;

// What the player shows at a picture drawn on the display.
struct PlayerView {
    int64_t run = 0;         // the runs started so far, this one included
    int64_t frameNumber = 0; // the frame on the display; 0 before the first
    Ticks frameTime = 0;
    Ticks showTime = 0; // the show clock
    bool paused = false;
    bool seeking = false; // a run computes ahead: the frame is still the last one shown
    bool fullscreen = false;
    float gain = 1.0f;      // what the sound card is asked to play at
    std::string_view title; // the window's title
    WindowView shows = WindowView::Show;
    WindowLayout layout{};            // where the show's picture and the music view went
    int64_t heardSample = 0;          // the run's sample at the show clock
    int64_t musicHeardEnd = -1;       // the music view's picture: the samples heard before this
    std::span<const uint8_t> music{}; // its RGB pixels, layout.music's size; empty unless shown
};

// Sees what the window does, from inside: the tests type their keys from presented(), as a
// viewer would on seeing the picture, and compare what it kept and handed on with headless runs.
class WindowObserver {
  public:
    virtual ~WindowObserver() = default;
    // A run starts as the player planned it.
    virtual void runStarting(const RunPlan& /*plan*/) {}
    // A run ended; `keyList` replays it.
    virtual void runEnded(const std::string& /*keyList*/) {}
    // A move acted, the frame on screen `shownNumber` at `shownTime`; `target` is where a run
    // asked for goes.
    virtual void moved(Move /*move*/, const PlayerDo& /*todo*/, int64_t /*shownNumber*/, Ticks /*shownTime*/,
                       Ticks /*target*/) {}
    // A frame kept to be shown; the frames a run computes ahead are not.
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
    // The chip snapshots of the show without keys, for the FM core that made them; none: moves
    // compute the chip from the trail's snapshots, or from the start.
    const ShowSnapshots* showSnapshots = nullptr;
    WindowObserver* observer = nullptr;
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
    int64_t musicDraws = 0;          // music view pictures drawn (only while it is shown)
    double musicDrawMeanMs = 0;      // the time one took, on average
    int64_t seeks = 0;               // runs that landed at a moment a move asked for
    int64_t framesComputedAhead = 0; // frames those runs computed before the moment, not shown
    double seekLongestMs = 0;        // from a run starting to its first frame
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
    ShowPlayer& player() { return player_; }

    // Before a run, on its board: the player's plan for it. Gives the snapshot to skip the FM chip
    // to (PcBoard::skipFmUntil), which lasts until the next run starts, or null.
    const FmSnapshot* startRun(const PcBoard& board);
    // The run's board gives the FM channels' signals (PcBoard::tapFmChannels), or cannot (then
    // V says so and the window stays on the show).
    void channelsTapped(bool tapped);
    // The run's song and player, from when its Demo is made until it ends (then null).
    void watchMusic(const Song* song, const PlayerTick* player) { music_.watch(song, player); }
    // After a run: whether another follows (a move asked for one, also while the last frames
    // play out). Otherwise, unless the viewer left, it plays out the frames and sound computed
    // ahead first (waiting while paused).
    bool goesOn();

    void onChannelAudio(std::span<const FmChannelFrame> frames) override;
    void onFmWrite(Ticks time, uint8_t reg, uint8_t value) override;
    void onAudio(std::span<const int16_t> samples) override;
    void onRetrace(const FrameView& frame) override;
    bool pollInput(Ticks now, KeyboardController& keyboard) override;
    Ticks picturesSeenFrom() const override { return player_.picturesSeenFrom(); }

    // Unless the viewer left or goesOn() did it, plays out the frames and sound computed ahead;
    // then fades the sound out and closes the audio device.
    void finish();
    WindowFigures figures() const;
    // The key events of the run watched last, typed and scripted, as a key list that replays it.
    std::string keyList() const { return player_.keyList(); }

  private:
    Ticks showTimeAt(int64_t wallNs);
    // Presents frames as the display refreshes until the show time reaches `target` (or the
    // wall clock `giveUpNs`, which waits while paused); returns early when the run is to stop.
    void playUntil(Ticks target, int64_t giveUpNs = INT64_MAX);
    void playOut();
    // Presents the frame held and takes the window's events while the player holds the show.
    void waitWhileHeld();
    void present(Ticks showTime);
    // The music view's picture of the moment heard, when it is shown.
    void drawMusic(Ticks showTime);
    void cycleView(int64_t nowNs);
    // Takes the window's events: the player's and the window's keys act at once, the show's
    // wait for the next retrace edge's input.
    void pumpEvents();
    void handleEvent(const SDL_Event& event);
    // A key of the viewer's, as the input table has it for the window.
    void act(const InputKey& key);
    // Esc, or the window closed: the show gets the Esc and the window leaves at once.
    void leave();
    void saveScreenshot();
    // The show clock and the sound held while the player holds them.
    void holdAsThePlayerDoes();
    // The first frame of a run a move asked for: shown and heard from here on.
    void goLive(Ticks edge);
    bool stopping() const { return viewerLeft_ || player_.runAsked(); }
    void updateTitle(int64_t nowNs);

    ShowPlayer player_;
    SdlWindow window_;
    std::unique_ptr<AudioOutput> audio_;
    std::string silentReason_;
    std::string screenshotFolder_;
    WindowObserver* observer_ = nullptr;
    FrameRing frames_;
    ShowClock clock_;
    std::optional<PresentSchedule> schedule_;
    Ticks lead_ = 0;           // how far the machine computes ahead of the show time
    Ticks lastEdge_ = 0;       // the latest edge computed to be shown
    Ticks showTime_ = 0;       // the show time last read
    Ticks presentedTime_ = -1; // the time of the frame on the display; -1 before the first
    int64_t presentedNumber_ = 0;
    int64_t samplesSeen_ = 0; // the run's samples so far
    int64_t pumpedNs_ = 0;    // the last time the events were taken while computing
    bool uploadDue_ = false;  // the next frame presented is the first of a run after a move
    bool refreshDue_ = false; // a window event asks for the picture to be drawn again
    bool viewerLeft_ = false;
    bool finished_ = false;
    bool playedOut_ = false;
    bool held_ = false; // the clock and the sound are held
    int64_t heldNs_ = 0;
    int64_t heldTotalNs_ = 0;

    MusicViewFeed music_;
    bool channels_ = false;                         // the run's board taps the FM channels
    bool musicDrawn_ = false;                       // the music view has a picture for the window
    MusicViewKind musicKind_ = MusicViewKind::Full; // and which of its kinds
    std::string viewNote_;
    int64_t viewNoteUntilNs_ = 0; // what the window shows is noted until then

    Volume volume_;
    std::string title_ = "Gravel Moon";
    TitleNotes titleNotes_;
    Move lastMove_ = Move::PlayOrPause;
    int64_t atNoteUntilNs_ = 0;     // the moment a move landed on is noted until then
    int64_t volumeNoteUntilNs_ = 0; // the volume just set is noted until then

    int64_t startNs_ = 0;
    int64_t endNs_ = 0;
    int64_t runStartNs_ = 0;
    WindowFigures counts_; // the counters of figures()
    int64_t seekTotalNs_ = 0;
    int64_t musicDrawNs_ = 0;
};

} // namespace gm
