#include "host/window/sdl_window.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "host/common/quiet_stderr.h"
#include "host/common/wall_time.h"
#include "host/outputs/output_error.h"
#include "host/outputs/png_file.h"
#include "host/outputs/screenshot_file.h"
#include "host/window/frame_scaler.h"
#include "host/window/window_icon.h"
#include "host/window/window_manager.h"

// Last: Xlib's macros (KeyPress...) would rename the project's own names.
#if defined(GM_HAVE_X11)
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#endif

namespace gm {

namespace {

constexpr int kAssumedRefreshHz = 60; // when the display does not say

// SDL falls back to a driver that shows nothing when there is no display; that only counts as
// a display when it was asked for by name.
bool headlessVideoDriver(const char* driver) {
    if (driver == nullptr) return true;
    const std::string_view name(driver);
    if (name != "offscreen" && name != "dummy") return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // The name is searched for within the variable, so a list such as "x11,dummy" counts as asking
    // for dummy.
    return asked == nullptr || std::string_view(asked).find(name) == std::string_view::npos;
}

// Probing for a display makes the display libraries print; our own line says what matters.
int initVideoQuietly() {
    // Lives until the return, so it spans the whole initialisation.
    const QuietStderr quiet;
    return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

// The room the desktop leaves for windows (without panels), or the whole display; 0 x 0 when
// neither is known.
PixelSize desktopSize() {
    SDL_Rect usable{};
    // Success with an empty rectangle is not accepted and falls through to the display mode.
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0)
        return PixelSize{usable.w, usable.h};
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) return PixelSize{desktop.w, desktop.h};
    return PixelSize{};
}

// The asked window size, fitted to the desktop and the minimum, with one note for each change.
PixelSize windowSizeFor(PixelSize asked, PixelSize desktop) {
    const WindowSizeChoice choice = fitWindowSize(asked, desktop);
    if (choice.raised)
        std::fprintf(stderr, "gravel-moon: --window-size %dx%d is below the smallest window, %dx%d; raised\n",
                     asked.width, asked.height, kMinimumWindow.width, kMinimumWindow.height);
    if (choice.clamped)
        std::fprintf(
            stderr, "gravel-moon: --window-size %dx%d is larger than the desktop, %dx%d; using %dx%d\n",
            asked.width, asked.height, desktop.width, desktop.height, choice.size.width, choice.size.height);
    return choice.size;
}

void setIcon(SDL_Window* window, const IndexedFrame& picture) {
    // The surface below uses this memory without copying it, so the vector must outlive the
    // surface. SDL_SetWindowIcon takes its own copy, after which both can go.
    std::vector<uint8_t> pixels = windowIconPixels(picture);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kWindowIconSide, kWindowIconSide,
                                                           32, kWindowIconSide * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return; // a window without an icon still shows the show
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

// gravel-moon-NNNN.png in `folder` (empty: the working folder), the first number not taken.
std::string freeScreenshotPath(const std::string& folder) {
    const std::filesystem::path where =
        folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    // Gaps are filled: with 0001 and 0003 taken, the next is 0002. The four digits are a minimum
    // width, so 10000 follows 9999.
    for (int number = 1;; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "gravel-moon-%04d.png", number);
        const std::filesystem::path path = where / name;
        std::error_code error;
        // A missing file is no error here, but exists also returns false when it cannot tell.
        // Without the error check such a folder would either yield a name that was never checked
        // or keep the loop running forever.
        if (!std::filesystem::exists(path, error) && !error) return path.string();
        if (error)
            throw OutputError("cannot save a screenshot in " + where.string() + ": " + error.message());
    }
}

// The renderer's picture as drawn so far, under the first free screenshot name in `folder`.
void saveWindowPicture(SDL_Renderer* renderer, const std::string& folder) {
    PixelSize output;
    SDL_GetRendererOutputSize(renderer, &output.width, &output.height);
    std::vector<uint8_t> rgb(static_cast<size_t>(output.width) * static_cast<size_t>(output.height) * 3);
    // Rows are packed without padding, width * 3 bytes each, to match the buffer's size.
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB24, rgb.data(), output.width * 3) != 0) {
        std::fprintf(stderr, "gravel-moon: cannot read the window's picture (%s)\n", SDL_GetError());
        return;
    }
    try {
        std::vector<uint8_t> png;
        encodeRgbPng(output.width, output.height, rgb, "the window's picture", png);
        const std::string path = freeScreenshotPath(folder);
        writeWholeFile(path, png);
        std::printf("gravel-moon: saved %s\n", path.c_str());
        std::fflush(stdout);
    } catch (const OutputError& error) {
        std::fprintf(stderr, "gravel-moon: %s\n", error.what());
    }
}

// On X11 SDL writes WM_NAME in the program's locale (the C locale unless the program sets one:
// a title with a dash is then left as it was, or its UTF-8 bytes are labelled Latin-1) and
// _NET_WM_NAME only when that succeeded. Both are written here as UTF8_STRING, which window
// managers read whatever the locale.
void setX11Title([[maybe_unused]] SDL_Window* window, [[maybe_unused]] const std::string& title) {
#if defined(GM_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    for (const char* name : {"WM_NAME", "_NET_WM_NAME"})
        XChangeProperty(display, info.info.x11.window, XInternAtom(display, name, False), utf8, 8,
                        PropModeReplace, bytes, static_cast<int>(title.size()));
    XFlush(display);
#endif
}

} // namespace

// The destructor does not run when a constructor throws, so each failure below undoes by hand what
// has been opened so far, in reverse order.
SdlWindow::SdlWindow(const SdlWindowOptions& options) : cursor_(wallNowNs()) {
    SDL_SetHint(SDL_HINT_APP_NAME, "Gravel Moon");
    if (initVideoQuietly() != 0)
        throw NoDisplay(std::string("no display available (") + SDL_GetError() + ")");
    if (headlessVideoDriver(SDL_GetCurrentVideoDriver())) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw NoDisplay("no display available");
    }
    const PixelSize desktop = desktopSize();
    PixelSize size = kMinimumDefaultWindow;
    if (options.size)
        size = windowSizeFor(*options.size, desktop);
    else if (desktop.width > 0)
        size = defaultWindowSize(desktop);
    window_ = SDL_CreateWindow("Gravel Moon", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                               size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window_ == nullptr) {
        // Copied before the cleanup, whose SDL calls may replace the error text.
        const std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw NoDisplay("cannot open a window (" + why + ")");
    }
    SDL_SetWindowMinimumSize(window_, kMinimumWindow.width, kMinimumWindow.height);
    if (options.icon != nullptr) setIcon(window_, *options.icon);
    // Three tries, each asking for less: accelerated with vsync, any renderer with vsync, any
    // renderer at all.
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
    if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
        const std::string why = SDL_GetError();
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw NoDisplay("cannot draw in a window (" + why + ")");
    }
    // After the renderer, which may make the window anew for its kind of drawing.
    noWindowManager_ = x11WithoutWindowManager(window_);
    // Must come after noWindowManager_ is set, because setFullscreen chooses its method by it.
    if (options.fullscreen) setFullscreen(true);
    showCursorAsDue(wallNowNs());
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        // Asked of the renderer in use, since the last try may have given one without vsync.
        vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        rendererName_ = info.name != nullptr ? info.name : "";
    }
    SDL_DisplayMode mode{};
    // SDL reports a rate of 0 when it is unspecified.
    refreshHz_ = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate
                                                                                        : kAssumedRefreshHz;
    scaler_ = std::make_unique<FrameScaler>(renderer_, options.scaling);
    // Presents one black picture, so the window has defined contents before the first upload.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
}

SdlWindow::~SdlWindow() {
    // Textures go before the renderer and the renderer before the window. The scaler is reset by
    // hand because members are only destroyed after this body, when the renderer would be gone.
    scaler_.reset();
    if (music_ != nullptr) SDL_DestroyTexture(music_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    // Shuts down all of SDL, not only video, so other users of SDL in the process must be finished
    // by now.
    SDL_Quit();
}

void SdlWindow::upload(const IndexedFrame& frame) { scaler_->upload(frame); }

// Measured anew on each call, so a resize or a new view takes effect at the next present. The size
// is in the renderer's pixels, which on a high-DPI display can be more than the window's own
// units.
WindowLayout SdlWindow::layout() const {
    PixelSize output;
    SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
    return windowLayout(output, view_);
}

void SdlWindow::uploadMusic(const uint8_t* rgb, int width, int height) {
    // The texture is kept while the size stays the same. If creation fails, music_ is null and the
    // next upload tries again; until then present leaves the music part black.
    if (music_ == nullptr || musicSize_.width != width || musicSize_.height != height) {
        if (music_ != nullptr) SDL_DestroyTexture(music_);
        music_ =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING, width, height);
        musicSize_ = PixelSize{width, height};
        if (music_ == nullptr) return;
        SDL_SetTextureScaleMode(music_, SDL_ScaleModeNearest);
    }
    SDL_UpdateTexture(music_, nullptr, rgb, width * 3);
}

// Only one request is held: a second call before the next present replaces the folder, and one
// picture is saved.
void SdlWindow::saveWindowAtNextPresent(const std::string& folder) {
    windowShotDue_ = true;
    windowShotFolder_ = folder;
}

void SdlWindow::present() {
    const WindowLayout parts = layout();
    // First, because the scaler clears the whole window and would wipe a music view drawn earlier.
    scaler_->draw(parts.show);
    if (music_ != nullptr && parts.music.width > 0) {
        const SDL_Rect target{parts.music.x, parts.music.y, parts.music.width, parts.music.height};
        SDL_RenderCopy(renderer_, music_, nullptr, &target);
    }
    // Read before presenting, as SDL does not guarantee the back buffer's contents afterwards. The
    // flag is cleared first, so a failed save is not repeated at every frame.
    if (windowShotDue_) {
        windowShotDue_ = false;
        saveWindowPicture(renderer_, windowShotFolder_);
    }
    SDL_RenderPresent(renderer_);
}

void SdlWindow::setTitle(const std::string& title) {
    SDL_SetWindowTitle(window_, title.c_str()); // SDL's own copy, and the title on other systems
    setX11Title(window_, title);
}

void SdlWindow::showCursorAsDue(int64_t nowNs) {
    const bool shown = cursor_.shown(nowNs, fullscreen());
    // SDL is only called on a change; cursorShown_ starts as true, like SDL's cursor.
    if (shown == cursorShown_) return;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    cursorShown_ = shown;
}

bool SdlWindow::fullscreen() const {
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the bit of SDL_WINDOW_FULLSCREEN, so either kind
    // counts. A window that covers the display by hand has neither, hence coveringDisplay_.
    return coveringDisplay_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void SdlWindow::setFullscreen(bool on) {
    // Also protects windowed_: covering twice would store the display's size as the one to go back
    // to.
    if (on == fullscreen()) return;
    if (!noWindowManager_) {
        SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    } else if (on) {
        // No window manager to ask: the window itself covers its display, without a border.
        SDL_Rect display{};
        // The index is negative on an error, and then the first display is used. Giving up here
        // leaves the window unchanged.
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0) return;
        // The place and size are stored before the three calls below change them.
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.width, &windowed_.height);
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowSize(window_, display.w, display.h);
        SDL_SetWindowPosition(window_, display.x, display.y);
        coveringDisplay_ = true;
    } else {
        SDL_SetWindowSize(window_, windowed_.width, windowed_.height);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        SDL_SetWindowBordered(window_, SDL_TRUE);
        coveringDisplay_ = false;
    }
    // Fullscreen hides the cursor at once; back in a window it shows only if the mouse moved
    // within the last two seconds.
    showCursorAsDue(wallNowNs());
}

void SdlWindow::saveScreenshot(const IndexedFrame& frame, const std::string& folder) const {
    try {
        PixelSize output;
        SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
        // Laid out as if the show were alone, whatever view_ is, so the music view does not make
        // the saved picture smaller.
        const PixelRect picture = windowLayout(output, WindowView::Show).show;
        int width = picture.width;
        int height = picture.height;
        screenshotSize(width, height);
        // The gm:: is needed: inside this method the plain name would find the method itself,
        // which takes other arguments.
        const std::string path = gm::saveScreenshot(frame, width, height, folder);
        std::printf("gravel-moon: saved %s\n", path.c_str());
        std::fflush(stdout);
    } catch (const OutputError& error) {
        std::fprintf(stderr, "gravel-moon: %s\n", error.what());
    }
}

} // namespace gm
