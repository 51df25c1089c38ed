// The SDL window the show is shown in: opened at about three quarters of the desktop (or the
// size asked for), with the show's icon; the frame drawn at 4:3 by the frame scaler; fullscreen
// that covers the display, with or without a window manager; the music view beside the show or
// in its place (a picture of its own, drawn by the host, see windowLayout); the mouse cursor
// hidden in fullscreen and after two seconds at rest; the picture as it is shown saved as a PNG.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/window/cursor_idle.h"
#include "host/window/display_geometry.h"
#include "machine/board/scanout.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace gm {

class FrameScaler;

// There is no display to open a window on; the message says so.
class NoDisplay : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct SdlWindowOptions {
    bool fullscreen = false;
    std::optional<PixelSize> size; // default: defaultWindowSize of the desktop
    Scaling scaling = Scaling::Sharp;
    const IndexedFrame* icon = nullptr; // none: no icon
};

class SdlWindow {
  public:
    // Throws NoDisplay.
    explicit SdlWindow(const SdlWindowOptions& options);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // The frame to draw from now on.
    void upload(const IndexedFrame& frame);
    // Draws the frame uploaded last and presents it (waiting for the display's refresh with vsync).
    void present();
    // What the window shows, and where its parts go at the window's size now.
    void setView(WindowView view) { view_ = view; }
    WindowView view() const { return view_; }
    WindowLayout layout() const;
    // The music view's picture to draw from now on: `width` x `height`, rows of width * 3 bytes
    // of red, green, blue.
    void uploadMusic(const uint8_t* rgb, int width, int height);
    // The whole window's picture, music view and all, as a PNG in `folder` at the next
    // present (the show alone is saved by saveScreenshot).
    void saveWindowAtNextPresent(const std::string& folder);
    void setTitle(const std::string& title);
    bool fullscreen() const;
    void setFullscreen(bool on);
    void toggleFullscreen() { setFullscreen(!fullscreen()); }
    // The mouse moved (shown again), and the cursor shown or hidden as due.
    void mouseMoved(int64_t nowNs) { cursor_.moved(nowNs); }
    void showCursorAsDue(int64_t nowNs);
    // The frame as the window shows it (its size there, 4:3 and at least the minimum), as a PNG
    // in `folder` (empty: the working folder); prints where, or why it could not.
    void saveScreenshot(const IndexedFrame& frame, const std::string& folder) const;

    int refreshHz() const { return refreshHz_; }
    bool vsync() const { return vsync_; }
    const std::string& rendererName() const { return rendererName_; }
    // SDL's window, for what a test reads of it from the display.
    SDL_Window* sdlWindow() const { return window_; }

  private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    std::unique_ptr<FrameScaler> scaler_;
    WindowView view_ = WindowView::Show;
    SDL_Texture* music_ = nullptr;
    PixelSize musicSize_;
    bool windowShotDue_ = false;
    std::string windowShotFolder_;
    // Without a window manager fullscreen is a borderless window over the display; the window's
    // place to go back to.
    bool noWindowManager_ = false;
    bool coveringDisplay_ = false;
    PixelRect windowed_;
    CursorIdle cursor_;
    bool cursorShown_ = true;
    int refreshHz_ = 0;
    bool vsync_ = false;
    std::string rendererName_;
};

} // namespace gm
