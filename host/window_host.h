// The window host: shows the show in an SDL window with sound, at the pace of the wall clock.
// Each retrace edge is shown at its own wall time (see WallClockPacer); the latest frame is
// presented once per display refresh, so 70 Hz content on a 60 Hz display drops frames evenly
// instead of slowing down. Every key event of the window reaches the emulated keyboard as its
// set-1 scan code; Esc and closing the window also end the show at once, Alt+Enter and F11
// toggle fullscreen, Ctrl+F5 saves the current frame as a PNG in the working folder.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/audio_figures.h"
#include "host/display_geometry.h"
#include "host/key_schedule.h"
#include "host/wall_clock_pacer.h"
#include "machine/machine_host.h"
#include "machine/scanout.h"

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
};

// There is no display to open a window on; the message says so.
class NoDisplay : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct WindowFigures {
    int64_t framesShown = 0;     // retrace edges handed to the window
    int64_t framesPresented = 0; // of those, drawn on the display
    int64_t paceRebases = 0;     // times the host fell behind and re-based its clock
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

    // Fades the sound out and closes the audio device.
    void finish();
    WindowFigures figures() const;

  private:
    bool beforeStop(Ticks t) const { return !until_ || t < *until_; }
    void present();
    void toggleFullscreen();
    void saveScreenshotOfCurrentFrame();
    // Handles one window event; false when it ends the show.
    bool handleEvent(const SDL_Event& event, KeyboardController& keyboard);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<FrameScaler> scaler_;
    std::unique_ptr<AudioOutput> audio_;
    std::string silentReason_;
    std::unique_ptr<IndexedFrame> frame_;
    bool haveFrame_ = false;
    std::optional<Ticks> until_;
    KeySchedule keys_;
    WallClockPacer pacer_;
    int64_t lastPresentEndNs_ = 0;
    bool vsync_ = false;
    std::string rendererName_;
    int64_t framesShown_ = 0;
    int64_t framesPresented_ = 0;
};

} // namespace gm
