#include "host/window/window_host.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/audio/audio_output.h"
#include "host/common/quiet_stderr.h"
#include "host/common/stop_signals.h"
#include "host/common/wall_time.h"
#include "host/outputs/png_file.h"
#include "host/outputs/screenshot_file.h"
#include "host/window/frame_scaler.h"
#include "host/window/sdl_keys.h"
#include "host/window/window_icon.h"
#include "host/window/window_manager.h"

namespace gm {

namespace {

constexpr int kAssumedRefreshHz = 60; // when the display does not say
// Without sound the machine computes this far ahead, enough to have the next frame ready.
constexpr int64_t kSilentLeadNs = 20'000'000;
// Playing out at the end waits for the sound at most this long.
constexpr int64_t kPlayOutLimitNs = 500'000'000;

// SDL falls back to a driver that shows nothing when there is no display; that only counts as
// a display when it was asked for by name.
bool headlessVideoDriver(const char* driver) {
    if (driver == nullptr) return true;
    const std::string_view name(driver);
    if (name != "offscreen" && name != "dummy") return false;
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    return asked == nullptr || std::string_view(asked).find(name) == std::string_view::npos;
}

// Probing for a display makes the display libraries print; our own line says what matters.
int initVideoQuietly() {
    const QuietStderr quiet;
    return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

// The room the desktop leaves for windows (without panels), or the whole display; 0 x 0 when
// neither is known.
PixelSize desktopSize() {
    SDL_Rect usable{};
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
    std::vector<uint8_t> pixels = windowIconPixels(picture);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), kWindowIconSide, kWindowIconSide,
                                                           32, kWindowIconSide * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon == nullptr) return; // a window without an icon still shows the show
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
}

} // namespace

WindowHost::WindowHost(const WindowOptions& options)
    : screenshotFolder_(options.screenshotFolder), cursor_(wallNowNs()),
      control_(options.until, options.keys) {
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
        const std::string why = SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        throw NoDisplay("cannot open a window (" + why + ")");
    }
    SDL_SetWindowMinimumSize(window_, kMinimumWindow.width, kMinimumWindow.height);
    if (options.icon) setIcon(window_, *options.icon);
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
    if (options.fullscreen) setFullscreen(true);
    showCursorAsDue();
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
        vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        rendererName_ = info.name != nullptr ? info.name : "";
    }
    SDL_DisplayMode mode{};
    refreshHz_ = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate
                                                                                        : kAssumedRefreshHz;
    schedule_.emplace(kNsPerSecond / refreshHz_);
    scaler_ = std::make_unique<FrameScaler>(renderer_, options.scaling);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);

    std::string audioError;
    audio_ = AudioOutput::open(audioError);
    if (audio_ == nullptr) silentReason_ = audioError.empty() ? "unknown reason" : audioError;
    lead_ = audio_ != nullptr ? audio_->lead() : nsToTicks(kSilentLeadNs);
}

WindowHost::~WindowHost() {
    finish();
    scaler_.reset();
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void WindowHost::finish() {
    if (finished_) return;
    finished_ = true;
    if (framesEmulated_ > 0 && !viewerLeft_) {
        // The frames and the sound computed ahead, up to the last frame.
        if (audio_ != nullptr) audio_->endOfSound();
        playUntil(lastEdge_, wallNowNs() + kPlayOutLimitNs);
    }
    endNs_ = wallNowNs();
    if (audio_ != nullptr) audio_->close();
}

void WindowHost::onAudio(std::span<const int16_t> samples) {
    if (audio_ != nullptr) audio_->push(samples);
}

Ticks WindowHost::showTimeAt(int64_t wallNs) {
    const std::optional<Ticks> playing = audio_ != nullptr ? audio_->playingAt(wallNs) : std::nullopt;
    showTime_ = clock_.read(wallNs, playing, lastEdge_);
    return showTime_;
}

void WindowHost::onRetrace(const FrameView& frame) {
    if (!control_.beforeStop(frame.time)) return;
    if (framesEmulated_ == 0) startNs_ = wallNowNs();
    scanOut(frame, frames_.store(frame.number, frame.time));
    ++framesEmulated_;
    lastEdge_ = frame.time;
    playUntil(frame.time - lead_);
}

void WindowHost::playUntil(Ticks target, int64_t giveUpNs) {
    for (;;) {
        int64_t now = wallNowNs();
        Ticks show = showTimeAt(now);
        if (now >= schedule_->nextDue()) {
            present(show);
            now = wallNowNs();
            show = showTimeAt(now);
        }
        if (show >= target || now >= giveUpNs) return;
        sleepUntilNs(std::min({schedule_->nextDue(), now + ticksToNs(target - show), giveUpNs}));
    }
}

void WindowHost::present(Ticks showTime) {
    const FrameRing::Slot* slot = frames_.at(showTime);
    const int64_t start = wallNowNs();
    if (slot != nullptr && slot->number != presentedNumber_) {
        scaler_->upload(slot->frame);
        if (slot->number > presentedNumber_) {
            ++framesPresented_;
            longestDropRun_ = std::max(longestDropRun_, slot->number - presentedNumber_ - 1);
        }
        presentedNumber_ = slot->number;
        presentedTime_ = slot->time;
    }
    scaler_->draw();
    SDL_RenderPresent(renderer_);
    schedule_->presented(start, wallNowNs());
    ++presents_;
}

bool WindowHost::pollInput(Ticks now, KeyboardController& keyboard) {
    if (!control_.poll(now, keyboard)) {
        viewerLeft_ = control_.escapePressed() || stopSignal() != 0; // leave at once, as on Esc
        return false;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        if (!handleEvent(event, now, keyboard)) {
            viewerLeft_ = true;
            return false;
        }
    showCursorAsDue();
    return true;
}

void WindowHost::showCursorAsDue() {
    const bool shown = cursor_.shown(wallNowNs(), fullscreen());
    if (shown == cursorShown_) return;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    cursorShown_ = shown;
}

bool WindowHost::handleEvent(const SDL_Event& event, Ticks now, KeyboardController& keyboard) {
    if (event.type == SDL_QUIT) {
        // Noted as Esc, which ends a replay at the same edge.
        control_.sendKey(now, keyboard, kEscapeKey, true);
        return false;
    }
    if (event.type == SDL_MOUSEMOTION) cursor_.moved(wallNowNs());
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return true;
    // The emulated keyboard has no typematic repeat.
    if (event.key.repeat != 0) return true;
    const bool pressed = event.type == SDL_KEYDOWN;
    const SDL_Scancode scancode = event.key.keysym.scancode;
    if (const std::optional<ScanCode> code = set1ScanCode(scancode))
        control_.sendKey(now, keyboard, *code, pressed);
    if (!pressed) return true;
    const Uint16 modifiers = event.key.keysym.mod;
    if (scancode == SDL_SCANCODE_ESCAPE) return false;
    const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
    if (scancode == SDL_SCANCODE_F11 || (enter && (modifiers & KMOD_ALT) != 0)) setFullscreen(!fullscreen());
    if (scancode == SDL_SCANCODE_F5 && (modifiers & KMOD_CTRL) != 0) saveScreenshotOfCurrentFrame();
    return true;
}

bool WindowHost::fullscreen() const {
    return coveringDisplay_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

void WindowHost::setFullscreen(bool on) {
    if (on == fullscreen()) return;
    if (!noWindowManager_) {
        SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    } else if (on) {
        // No window manager to ask: the window itself covers its display, without a border.
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &display) != 0) return;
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
    showCursorAsDue();
}

void WindowHost::saveScreenshotOfCurrentFrame() {
    if (presentedTime_ < 0) return;
    try {
        // What the window shows: the picture's size there, 4:3 and at least the minimum.
        PixelSize output;
        SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
        const PixelRect picture = letterbox4x3(output);
        int width = picture.width;
        int height = picture.height;
        screenshotSize(width, height);
        // The frame on the display, unless the ring has moved past it since.
        const std::string path =
            saveScreenshot(frames_.at(presentedTime_)->frame, width, height, screenshotFolder_);
        std::printf("gravel-moon: saved %s\n", path.c_str());
        std::fflush(stdout);
    } catch (const OutputError& error) {
        std::fprintf(stderr, "gravel-moon: %s\n", error.what());
    }
}

WindowFigures WindowHost::figures() const {
    WindowFigures figures;
    figures.framesEmulated = framesEmulated_;
    figures.framesPresented = framesPresented_;
    figures.presents = presents_;
    figures.longestDropRun = longestDropRun_;
    figures.refreshHz = refreshHz_;
    figures.displayPaced = schedule_->displayPaced();
    figures.paceRebases = clock_.rebases();
    figures.wallSeconds = static_cast<double>((endNs_ != 0 ? endNs_ : wallNowNs()) - startNs_) / 1e9;
    figures.showSeconds = ticksToSeconds(showTime_);
    figures.wallPacedSeconds = static_cast<double>(clock_.wallPacedNs()) / 1e9;
    figures.renderer = rendererName_;
    figures.vsync = vsync_;
    figures.audio = audio_ != nullptr;
    if (audio_ != nullptr) figures.audioFigures = audio_->figures();
    return figures;
}

} // namespace gm
