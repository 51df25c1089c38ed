#include "host/window/window_host.h"

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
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
// Playing out at the end waits for the sound at most this long (while it plays).
constexpr int64_t kPlayOutLimitNs = 500'000'000;
// While a seek computes ahead the window takes its events this often, not at every edge.
constexpr int64_t kComputingPumpNs = 10'000'000;
// The title notes a seek's moment and a volume just set for this long.
constexpr int64_t kTitleNoteNs = 2'000'000'000;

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

// A seek without the table of the show's snapshots finds none there.
const ShowSnapshots& noShowSnapshots() {
    static const ShowSnapshots none{std::span<const uint8_t>{}};
    return none;
}

// A show time in whole seconds, as the title shows it.
Ticks wholeSeconds(Ticks t) { return t - t % kCrystalHz; }

} // namespace

WindowHost::WindowHost(const WindowOptions& options)
    : screenshotFolder_(options.screenshotFolder), cursor_(wallNowNs()), until_(options.until),
      scriptedKeys_(options.keys), control_(options.until, options.keys), observer_(options.observer),
      table_(options.showSnapshots != nullptr ? options.showSnapshots : &noShowSnapshots()) {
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
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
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

const FmSnapshot* WindowHost::startRun(const PcBoard& board) {
    board_ = &board;
    ++runs_;
    lastComputed_ = -1;
    samplesSeen_ = 0;
    playedOut_ = false;
    down_.clear();
    if (runs_ == 1) {
        if (observer_ != nullptr) observer_->runStarting(0, scriptedKeys_, nullptr);
        return nullptr;
    }
    // The run the viewer watched last is the one a seek goes on from, also when the seek comes
    // while another is still computing ahead.
    if (!computing_) watched_ = control_;
    const SeekStart plan = planSeek(seekTo_, watched_, trail_, *table_);
    control_ = ShowControl(until_, plan.keys);
    runSkip_ = plan.skipTo;
    seekAsked_ = false;
    computing_ = true;
    seekStartNs_ = wallNowNs();
    const FmSnapshot* skipTo = runSkip_ ? &*runSkip_ : nullptr;
    if (observer_ != nullptr) observer_->runStarting(seekTo_, plan.keys, skipTo);
    return skipTo;
}

bool WindowHost::goesOn() {
    if (observer_ != nullptr) observer_->runEnded(control_.keyList());
    if (viewerLeft_ || stopSignal() != 0) return false;
    if (!seekAsked_ && computing_ && !landing_ && lastComputed_ >= 0) {
        // The run ended (its stop time, or the show's own end) before the moment sought: the
        // next one lands on its last frame instead.
        seekTo_ = lastComputed_;
        seekAsked_ = true;
        landing_ = true;
    }
    if (seekAsked_) return true;
    if (computing_) return false; // not even the landing reached a frame: nothing more to show
    playOut();
    return seekAsked_ && !viewerLeft_;
}

void WindowHost::finish() {
    if (finished_) return;
    if (!seekAsked_ && !computing_) playOut();
    finished_ = true;
    endNs_ = wallNowNs();
    if (paused_) pausedTotalNs_ += endNs_ - pausedNs_;
    if (audio_ != nullptr) audio_->close();
}

void WindowHost::playOut() {
    if (playedOut_) return;
    playedOut_ = true;
    if (framesEmulated_ == 0 || viewerLeft_) return;
    // The frames and the sound computed ahead, up to the last frame.
    if (audio_ != nullptr) audio_->endOfSound();
    playUntil(lastEdge_, wallNowNs() + kPlayOutLimitNs);
}

void WindowHost::onAudio(std::span<const int16_t> samples) {
    const int64_t first = samplesSeen_;
    samplesSeen_ += static_cast<int64_t>(samples.size());
    // Computed ahead for a seek, or after one was asked for: never heard.
    if (computing_ || seekAsked_) return;
    if (observer_ != nullptr) observer_->soundHanded(first, samples);
    if (audio_ != nullptr) audio_->push(samples);
}

Ticks WindowHost::showTimeAt(int64_t wallNs) {
    const std::optional<Ticks> playing = audio_ != nullptr ? audio_->playingAt(wallNs) : std::nullopt;
    showTime_ = clock_.read(wallNs, playing, lastEdge_);
    return showTime_;
}

void WindowHost::onRetrace(const FrameView& frame) {
    if (!control_.beforeStop(frame.time)) return;
    if (board_ != nullptr) trail_.atRetrace(*board_, frame.time);
    lastComputed_ = frame.time;
    if (computing_) {
        if (frame.time < seekTo_) {
            ++framesComputedAhead_;
            return;
        }
        goLive(frame.time);
    }
    if (seekAsked_) return; // the run stops at this edge's input
    if (framesEmulated_ == 0) startNs_ = wallNowNs();
    scanOut(frame, frames_.store(frame.number, frame.time));
    if (observer_ != nullptr) observer_->frameKept(frame);
    ++framesEmulated_;
    lastEdge_ = frame.time;
    playUntil(frame.time - lead_);
}

void WindowHost::goLive(Ticks edge) {
    computing_ = false;
    landing_ = false;
    const int64_t now = wallNowNs();
    ++seeks_;
    seekLongestNs_ = std::max(seekLongestNs_, now - seekStartNs_);
    seekTotalNs_ += now - seekStartNs_;
    // The snapshots after the moment belong to the run before, which this one leaves there.
    trail_.dropAfter(edge);
    frames_.clear();
    uploadDue_ = true;
    clock_.jumpTo(edge, now);
    showTime_ = edge;
    // The first sample handed on from here is the one the edge's samples end before.
    if (audio_ != nullptr) audio_->startAt(fmSamplesAt(edge) * kFmSampleDivider);
    atNoteUntilNs_ = now + kTitleNoteNs;
    updateTitle(now);
}

void WindowHost::playUntil(Ticks target, int64_t giveUpNs) {
    for (;;) {
        pumpEvents();
        if (stopping() || stopSignal() != 0) return;
        int64_t now = wallNowNs();
        Ticks show = showTimeAt(now);
        if (now >= schedule_->nextDue() || refreshDue_) {
            present(show);
            now = wallNowNs();
            show = showTimeAt(now);
        }
        updateTitle(now);
        // Paused, the clock stands: the machine computes up to its lead and waits there; the
        // play-out at the end waits for the viewer to go on, its limit counting only while playing.
        const bool playingOut = giveUpNs != INT64_MAX;
        if (paused_ && playingOut) giveUpNs = now + kPlayOutLimitNs;
        if (show >= target || now >= giveUpNs) return;
        sleepUntilNs(paused_ ? schedule_->nextDue()
                             : std::min({schedule_->nextDue(), now + ticksToNs(target - show), giveUpNs}));
    }
}

void WindowHost::present(Ticks showTime) {
    const FrameRing::Slot* slot = frames_.at(showTime);
    const int64_t start = wallNowNs();
    if (slot != nullptr && (slot->number != presentedNumber_ || uploadDue_)) {
        scaler_->upload(slot->frame);
        if (uploadDue_) {
            ++framesPresented_;
        } else if (slot->number > presentedNumber_) {
            ++framesPresented_;
            longestDropRun_ = std::max(longestDropRun_, slot->number - presentedNumber_ - 1);
        }
        uploadDue_ = false;
        presentedNumber_ = slot->number;
        presentedTime_ = slot->time;
    }
    scaler_->draw();
    SDL_RenderPresent(renderer_);
    schedule_->presented(start, wallNowNs());
    ++presents_;
    refreshDue_ = false;
    if (observer_ != nullptr)
        observer_->presented(PlayerView{runs_, presentedNumber_, presentedTime_, showTime_, paused_,
                                        computing_ || seekAsked_, volume_.gain(), title_});
}

bool WindowHost::pollInput(Ticks now, KeyboardController& keyboard) {
    if (!control_.poll(now, keyboard)) {
        viewerLeft_ =
            viewerLeft_ || control_.escapePressed() || stopSignal() != 0; // leave at once, as on Esc
        return false;
    }
    if (!computing_ || wallNowNs() - pumpedNs_ >= kComputingPumpNs) {
        pumpEvents();
        if (computing_ && refreshDue_) present(showTime_); // the last frame, while the seek computes
    }
    if (seekAsked_) return false;
    // The show's keys reach it while it plays: those typed while paused or while a seek computes
    // wait. Leaving, they all go, the Esc that ends the run last.
    if (viewerLeft_ || (!computing_ && !paused_)) {
        for (const HeldKey& key : heldBack_) {
            const auto down = std::find(down_.begin(), down_.end(), key.code);
            if (key.pressed && down == down_.end()) down_.push_back(key.code);
            if (!key.pressed) {
                if (down == down_.end()) continue;
                down_.erase(down);
            }
            control_.sendKey(now, keyboard, key.code, key.pressed);
        }
        heldBack_.clear();
    }
    return !viewerLeft_;
}

void WindowHost::pumpEvents() {
    pumpedNs_ = wallNowNs();
    SDL_Event event;
    while (!viewerLeft_ && SDL_PollEvent(&event) != 0) handleEvent(event);
    showCursorAsDue();
}

void WindowHost::showCursorAsDue() {
    const bool shown = cursor_.shown(wallNowNs(), fullscreen());
    if (shown == cursorShown_) return;
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
    cursorShown_ = shown;
}

void WindowHost::handleEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        // Noted as Esc, which ends a replay at the same edge.
        heldBack_.push_back(HeldKey{kEscapeKey, true});
        viewerLeft_ = true;
        return;
    }
    if (event.type == SDL_MOUSEMOTION) cursor_.moved(wallNowNs());
    if (event.type == SDL_WINDOWEVENT &&
        (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
        refreshDue_ = true;
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
    const bool pressed = event.type == SDL_KEYDOWN;
    const SDL_Scancode scancode = event.key.keysym.scancode;
    if (const std::optional<PlayerKey> key = playerKey(scancode)) {
        // Held down, the seek and volume keys repeat; pause and mute act once a press.
        const bool once = *key == PlayerKey::Pause || *key == PlayerKey::Mute;
        if (pressed && (event.key.repeat == 0 || !once)) act(*key);
        return;
    }
    // The emulated keyboard has no typematic repeat.
    if (event.key.repeat != 0) return;
    if (const std::optional<ScanCode> code = set1ScanCode(scancode))
        heldBack_.push_back(HeldKey{*code, pressed});
    if (!pressed) return;
    if (scancode == SDL_SCANCODE_ESCAPE) {
        viewerLeft_ = true;
        return;
    }
    const Uint16 modifiers = event.key.keysym.mod;
    const bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
    if (scancode == SDL_SCANCODE_F11 || (enter && (modifiers & KMOD_ALT) != 0)) setFullscreen(!fullscreen());
    if (scancode == SDL_SCANCODE_F5 && (modifiers & KMOD_CTRL) != 0) saveScreenshotOfCurrentFrame();
}

void WindowHost::act(PlayerKey key) {
    const int64_t now = wallNowNs();
    switch (key) {
    case PlayerKey::Pause: setPaused(!paused_); break;
    case PlayerKey::Back:
    case PlayerKey::Ahead:
    case PlayerKey::ToStart: seek(key); break;
    case PlayerKey::Mute: volume_.toggleMute(); break;
    case PlayerKey::Louder: volume_.louder(); break;
    case PlayerKey::Quieter: volume_.quieter(); break;
    }
    if (key == PlayerKey::Mute || key == PlayerKey::Louder || key == PlayerKey::Quieter) {
        if (audio_ != nullptr) audio_->setLevel(volume_.gain());
        // Muted says so for as long as it lasts; the volume is noted a while when set or back.
        volumeNoteUntilNs_ = volume_.muted() ? 0 : now + kTitleNoteNs;
    }
    updateTitle(now);
}

void WindowHost::seek(PlayerKey key) {
    // Seeks in a row go on from the moment the last one sought.
    const Ticks from = computing_ || seekAsked_ ? seekTo_ : showTime_;
    seekTo_ = seekTarget(key, from, until_);
    landing_ = false;
    if (!computing_ && !seekAsked_ && audio_ != nullptr) audio_->cut();
    seekAsked_ = true;
}

void WindowHost::setPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    const int64_t now = wallNowNs();
    clock_.hold(paused, now);
    if (audio_ != nullptr) audio_->pause(paused);
    if (paused)
        pausedNs_ = now;
    else
        pausedTotalNs_ += now - pausedNs_;
}

void WindowHost::updateTitle(int64_t nowNs) {
    TitleNotes notes;
    notes.paused = paused_;
    if (computing_ || seekAsked_)
        notes.seekingTo = wholeSeconds(seekTo_);
    else if (paused_ || nowNs < atNoteUntilNs_)
        notes.at = wholeSeconds(showTime_);
    notes.muted = volume_.muted();
    if (nowNs < volumeNoteUntilNs_) notes.volumePercent = volume_.percent();
    if (notes == titleNotes_) return;
    titleNotes_ = notes;
    title_ = windowTitle(notes);
    SDL_SetWindowTitle(window_, title_.c_str());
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
    // The frame on the display, unless the ring has moved past it since.
    const FrameRing::Slot* shown = presentedTime_ >= 0 ? frames_.at(presentedTime_) : nullptr;
    if (shown == nullptr) return;
    try {
        // What the window shows: the picture's size there, 4:3 and at least the minimum.
        PixelSize output;
        SDL_GetRendererOutputSize(renderer_, &output.width, &output.height);
        const PixelRect picture = letterbox4x3(output);
        int width = picture.width;
        int height = picture.height;
        screenshotSize(width, height);
        const std::string path = saveScreenshot(shown->frame, width, height, screenshotFolder_);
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
    const int64_t pausedNs = pausedTotalNs_ + (paused_ && !finished_ ? wallNowNs() - pausedNs_ : 0);
    figures.pausedSeconds = static_cast<double>(pausedNs) / 1e9;
    figures.seeks = seeks_;
    figures.framesComputedAhead = framesComputedAhead_;
    figures.seekLongestMs = static_cast<double>(seekLongestNs_) / 1e6;
    figures.seekMeanMs =
        seeks_ > 0 ? static_cast<double>(seekTotalNs_) / 1e6 / static_cast<double>(seeks_) : 0.0;
    figures.renderer = rendererName_;
    figures.vsync = vsync_;
    figures.audio = audio_ != nullptr;
    if (audio_ != nullptr) figures.audioFigures = audio_->figures();
    return figures;
}

} // namespace gm
