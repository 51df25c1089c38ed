// The window host: shows the show in an SDL window with sound, at the pace of the sound card
// (or of the wall clock without one; see ShowClock). The machine computes a little ahead of the
// sound being played, its frames kept in a short ring; once per display refresh the window
// presents the frame belonging to the show time being heard, so picture and sound stay
// together, and 70 Hz content on a 60 Hz display drops frames evenly (one in seven) instead of
// slowing down or stuttering. Every key event of the window reaches the emulated keyboard as its
// set-1 scan code; Esc and closing the window also end the show at once, Alt+Enter and F11
// toggle fullscreen, Ctrl+F5 saves the picture as the window shows it as a PNG in the working
// folder. Fullscreen covers the display, with or without a window manager; the mouse cursor
// hides in fullscreen and after two seconds at rest. The icon is a picture of the show.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/audio/audio_figures.h"
#include "host/control/key_schedule.h"
#include "host/control/show_control.h"
#include "host/pacing/frame_ring.h"
#include "host/pacing/present_schedule.h"
#include "host/pacing/show_clock.h"
#include "host/window/cursor_idle.h"
#include "host/window/display_geometry.h"
#include "machine/board/scanout.h"
#include "machine/machine_host.h"

struct SDL_Window;
struct SDL_Renderer;
union SDL_Event;

namespace gm {

class AudioOutput;
class FrameScaler;

struct WindowOptions {
    bool fullscreen = false;
    std::optional<PixelSize> size; // default: defaultWindowSize of the desktop
    Scaling scaling = Scaling::Sharp;
    std::optional<Ticks> until;
    std::vector<KeyPress> keys;
    std::string screenshotFolder;             // empty: the working folder
    std::shared_ptr<const IndexedFrame> icon; // the window's icon is made from it; none: no icon
};

// There is no display to open a window on; the message says so.
class NoDisplay : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct WindowFigures {
    int64_t framesEmulated = 0;  // retrace edges the machine computed before the end
    int64_t framesPresented = 0; // of those, presented on the display
    int64_t presents = 0;        // pictures drawn on the display, a frame presented again included
    int64_t longestDropRun = 0;  // most frames in a row never presented
    int refreshHz = 0;
    bool displayPaced = false;   // presents waited for the display's refresh
    int64_t paceRebases = 0;     // times the machine fell behind the wall clock and it waited
    double wallSeconds = 0;      // from the first frame to the end
    double showSeconds = 0;      // show time played in that while
    double wallPacedSeconds = 0; // of the wall time, paced by the wall clock instead of sound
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

    void onAudio(std::span<const int16_t> samples) override;
    void onRetrace(const FrameView& frame) override;
    bool pollInput(Ticks now, KeyboardController& keyboard) override;

    // Unless the viewer left, plays out the frames and sound computed ahead; then fades the
    // sound out and closes the audio device.
    void finish();
    WindowFigures figures() const;
    // The run's key events, typed and scripted, as a key list that replays it.
    std::string keyList() const { return control_.keyList(); }

  private:
    Ticks showTimeAt(int64_t wallNs);
    // Presents frames as the display refreshes until the show time reaches `target` (or the
    // wall clock `giveUpNs`).
    void playUntil(Ticks target, int64_t giveUpNs = INT64_MAX);
    void present(Ticks showTime);
    bool fullscreen() const;
    void setFullscreen(bool on);
    void showCursorAsDue();
    void saveScreenshotOfCurrentFrame();
    // Handles one window event; false when it ends the show.
    bool handleEvent(const SDL_Event& event, Ticks now, KeyboardController& keyboard);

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
    ShowControl control_;
    ShowClock clock_;
    std::optional<PresentSchedule> schedule_;
    Ticks lead_ = 0;           // how far the machine computes ahead of the show time
    Ticks lastEdge_ = 0;       // the latest edge computed
    Ticks showTime_ = 0;       // the show time last read
    Ticks presentedTime_ = -1; // the time of the frame on the display; -1 before the first
    int64_t presentedNumber_ = 0;
    bool viewerLeft_ = false;
    bool finished_ = false;
    int refreshHz_ = 0;
    bool vsync_ = false;
    std::string rendererName_;
    int64_t startNs_ = 0;
    int64_t endNs_ = 0;
    int64_t framesEmulated_ = 0;
    int64_t framesPresented_ = 0;
    int64_t presents_ = 0;
    int64_t longestDropRun_ = 0;
};

} // namespace gm
