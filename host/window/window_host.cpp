#include "host/window/window_host.h"

#include <SDL.h>
#include <algorithm>

#include "host/audio/audio_output.h"
#include "host/common/stop_signals.h"
#include "host/common/wall_time.h"
#include "host/window/sdl_keys.h"

namespace gm {

namespace {

// Without sound the machine computes this far ahead, enough to have the next frame ready.
constexpr int64_t kSilentLeadNs = 20'000'000;
// Playing out at the end waits for the sound at most this long (while it plays).
constexpr int64_t kPlayOutLimitNs = 500'000'000;
// While a run computes ahead the window takes its events this often, not at every edge.
constexpr int64_t kComputingPumpNs = 10'000'000;
// The title notes a move's moment and a volume just set for this long.
constexpr int64_t kTitleNoteNs = 2'000'000'000;

// A show time in whole seconds, as the title shows it.
Ticks wholeSeconds(Ticks t) { return t - t % kCrystalHz; }

ShowPlayerOptions playerOptions(const WindowOptions& options) {
    ShowPlayerOptions player;
    player.until = options.until;
    player.script = options.keys;
    player.table = options.showSnapshots;
    player.chipLead = kMusicViewLead; // the music view's scopes of the moment landed on
    return player;
}

SdlWindowOptions sdlOptions(const WindowOptions& options) {
    return SdlWindowOptions{options.fullscreen, options.size, options.scaling, options.icon.get()};
}

} // namespace

WindowHost::WindowHost(const WindowOptions& options)
    : player_(playerOptions(options)), window_(sdlOptions(options)),
      screenshotFolder_(options.screenshotFolder), observer_(options.observer) {
    schedule_.emplace(kNsPerSecond / window_.refreshHz());
    std::string audioError;
    audio_ = AudioOutput::open(audioError);
    if (audio_ == nullptr) silentReason_ = audioError.empty() ? "unknown reason" : audioError;
    lead_ = audio_ != nullptr ? audio_->lead() : nsToTicks(kSilentLeadNs);
}

WindowHost::~WindowHost() { finish(); }

const FmSnapshot* WindowHost::startRun(const PcBoard& board) {
    const RunPlan& plan = player_.beginRun(board);
    samplesSeen_ = 0;
    playedOut_ = false;
    // The session's first run is heard from power-on; a run to a moment, from where it lands.
    // The chip's registers count from each run's power-on either way.
    if (player_.fromPowerOn()) music_.reset(0);
    music_.chipPoweredOn();
    runStartNs_ = wallNowNs();
    if (observer_ != nullptr) observer_->runStarting(plan);
    return plan.skipTo;
}

bool WindowHost::goesOn() {
    if (observer_ != nullptr) observer_->runEnded(player_.control().keyList());
    const bool another = player_.runEnded();
    if (viewerLeft_ || stopSignal() != 0) return false;
    if (another) return true;
    if (!player_.runOver() || player_.startNeverCame()) return false;
    playOut();
    return player_.runAsked() && !viewerLeft_;
}

void WindowHost::finish() {
    if (finished_) return;
    if (!player_.runAsked()) playOut();
    finished_ = true;
    endNs_ = wallNowNs();
    if (held_) heldTotalNs_ += endNs_ - heldNs_;
    if (audio_ != nullptr) audio_->close();
}

void WindowHost::playOut() {
    if (playedOut_) return;
    playedOut_ = true;
    if (counts_.framesEmulated == 0 || viewerLeft_) return;
    // The frames and the sound computed ahead, up to the last frame.
    if (audio_ != nullptr) audio_->endOfSound();
    playUntil(lastEdge_, wallNowNs() + kPlayOutLimitNs);
    if (!player_.runAsked()) player_.heardToTheEnd();
}

void WindowHost::channelsTapped(bool tapped) {
    channels_ = tapped;
    if (!channels_ && window_.view() != WindowView::Show) {
        window_.setView(WindowView::Show);
        refreshDue_ = true;
    }
}

void WindowHost::onChannelAudio(std::span<const FmChannelFrame> frames) {
    if (channels_ && player_.hears()) music_.push(frames);
}

void WindowHost::onFmWrite(Ticks time, uint8_t reg, uint8_t value) {
    if (channels_) music_.chipWrite(fmSamplesAt(time), reg, value);
}

void WindowHost::onAudio(std::span<const int16_t> samples) {
    const int64_t first = samplesSeen_;
    samplesSeen_ += static_cast<int64_t>(samples.size());
    if (!player_.hears()) return;
    if (observer_ != nullptr) observer_->soundHanded(first, samples);
    if (audio_ != nullptr) audio_->push(samples);
}

Ticks WindowHost::showTimeAt(int64_t wallNs) {
    const std::optional<Ticks> playing = audio_ != nullptr ? audio_->playingAt(wallNs) : std::nullopt;
    showTime_ = clock_.read(wallNs, playing, lastEdge_);
    return showTime_;
}

void WindowHost::onRetrace(const FrameView& frame) {
    const EdgeVerdict verdict = player_.atEdge(frame.number, frame.time);
    if (verdict == EdgeVerdict::Past) return;
    if (verdict == EdgeVerdict::Ahead) {
        ++counts_.framesComputedAhead;
        return;
    }
    if (verdict == EdgeVerdict::Lands && !player_.fromPowerOn()) goLive(frame.time);
    if (counts_.framesEmulated == 0) startNs_ = wallNowNs();
    scanOut(frame, frames_.store(frame.number, frame.time));
    if (channels_) music_.atEdge(true);
    if (observer_ != nullptr) observer_->frameKept(frame);
    ++counts_.framesEmulated;
    lastEdge_ = frame.time;
    playUntil(frame.time - lead_);
    // A run that lands held computes nothing past its first frame until it plays: the keys
    // typed meanwhile reach the show at that very frame, as in the page.
    if (verdict == EdgeVerdict::Lands) waitWhileHeld();
}

void WindowHost::waitWhileHeld() {
    while (held_ && !stopping() && stopSignal() == 0) {
        pumpEvents();
        const int64_t now = wallNowNs();
        if (now >= schedule_->nextDue() || refreshDue_) present(showTimeAt(now));
        updateTitle(now);
        if (!held_ || stopping()) break;
        sleepUntilNs(schedule_->nextDue());
    }
}

void WindowHost::goLive(Ticks edge) {
    const int64_t now = wallNowNs();
    ++counts_.seeks;
    counts_.seekLongestMs = std::max(counts_.seekLongestMs, static_cast<double>(now - runStartNs_) / 1e6);
    seekTotalNs_ += now - runStartNs_;
    frames_.clear();
    // The channels pushed from here on start at the edge's sample.
    music_.reset(samplesSeen_);
    uploadDue_ = true;
    clock_.jumpTo(edge, now);
    showTime_ = edge;
    holdAsThePlayerDoes();
    // The first sample handed on from here is the one the edge's samples end before.
    if (audio_ != nullptr) audio_->startAt(player_.heardFrom() * kFmSampleDivider);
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
        if (held_ && playingOut) giveUpNs = now + kPlayOutLimitNs;
        // Playing out, a pause holds the last frames until the viewer goes on or moves.
        if ((show >= target && !(held_ && playingOut)) || now >= giveUpNs) return;
        sleepUntilNs(held_ ? schedule_->nextDue()
                           : std::min({schedule_->nextDue(), now + ticksToNs(target - show), giveUpNs}));
    }
}

void WindowHost::present(Ticks showTime) {
    const FrameRing::Slot* slot = frames_.at(showTime);
    const int64_t start = wallNowNs();
    if (slot != nullptr && (slot->number != presentedNumber_ || uploadDue_)) {
        window_.upload(slot->frame);
        if (uploadDue_) {
            ++counts_.framesPresented;
        } else if (slot->number > presentedNumber_) {
            ++counts_.framesPresented;
            counts_.longestDropRun = std::max(counts_.longestDropRun, slot->number - presentedNumber_ - 1);
        }
        uploadDue_ = false;
        presentedNumber_ = slot->number;
        presentedTime_ = slot->time;
        player_.shown(player_.runs(), slot->number, slot->time);
    }
    drawMusic(showTime);
    window_.present();
    schedule_->presented(start, wallNowNs());
    ++counts_.presents;
    refreshDue_ = false;
    if (observer_ != nullptr)
        observer_->presented(PlayerView{
            player_.runs(), presentedNumber_, presentedTime_, showTime_, held_,
            player_.state() == ShowPlayerState::Computing || player_.runAsked(), window_.fullscreen(),
            volume_.gain(), title_, window_.view(), window_.layout(), fmSamplesAt(showTime),
            musicDrawn_ ? music_.drawnHeardEnd() : -1,
            musicDrawn_ && window_.view() != WindowView::Show ? std::span<const uint8_t>(music_.pixels())
                                                              : std::span<const uint8_t>()});
}

void WindowHost::drawMusic(Ticks showTime) {
    const PixelRect area = window_.layout().music;
    if (!channels_ || area.width <= 0 || area.height <= 0) return;
    // While a run computes ahead the picture of the last moment shown stays.
    if (player_.state() == ShowPlayerState::Computing || player_.runAsked()) return;
    // The samples the card plays now, of those the machine has made.
    const int64_t heardEnd = std::min(fmSamplesAt(showTime), music_.pushedEnd());
    const MusicViewKind kind =
        window_.view() == WindowView::Scopes ? MusicViewKind::Scopes : MusicViewKind::Full;
    if (musicDrawn_ && music_.width() == area.width && music_.height() == area.height &&
        music_.drawnHeardEnd() == heardEnd && musicKind_ == kind)
        return; // the same moment (paused): the picture as it is
    const int64_t start = wallNowNs();
    music_.draw(area.width, area.height, heardEnd, MusicViewFeed::Pixels::Rgb24, kind);
    musicKind_ = kind;
    window_.uploadMusic(music_.pixels().data(), music_.width(), music_.height());
    musicDrawNs_ += wallNowNs() - start;
    musicDrawn_ = true;
    ++counts_.musicDraws;
}

void WindowHost::cycleView(int64_t nowNs) {
    viewNoteUntilNs_ = nowNs + kTitleNoteNs;
    if (!channels_) {
        viewNote_ = "no music view with this FM core";
        return;
    }
    const WindowView view = nextWindowView(window_.view());
    window_.setView(view);
    refreshDue_ = true;
    viewNote_ = view == WindowView::Show     ? "the show"
                : view == WindowView::Beside ? "music view beside the show"
                : view == WindowView::Music  ? "music view"
                                             : "scopes";
}

bool WindowHost::pollInput(Ticks now, KeyboardController& keyboard) {
    const bool computing = player_.state() == ShowPlayerState::Computing;
    if (!computing || wallNowNs() - pumpedNs_ >= kComputingPumpNs) {
        pumpEvents();
        if (computing && refreshDue_) present(showTime_); // the last frame, while a run computes
    }
    if (player_.poll(now, keyboard)) return true;
    viewerLeft_ = viewerLeft_ || player_.leaving() || stopSignal() != 0; // leave at once, as on Esc
    return false;
}

void WindowHost::pumpEvents() {
    pumpedNs_ = wallNowNs();
    SDL_Event event;
    while (!viewerLeft_ && SDL_PollEvent(&event) != 0) handleEvent(event);
    window_.showCursorAsDue(wallNowNs());
}

void WindowHost::handleEvent(const SDL_Event& event) {
    if (event.type == SDL_QUIT) {
        leave(); // noted as Esc, which ends a replay at the same edge
        return;
    }
    if (event.type == SDL_MOUSEMOTION) window_.mouseMoved(wallNowNs());
    if (event.type == SDL_WINDOWEVENT &&
        (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED))
        refreshDue_ = true;
    if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) return;
    const std::optional<ScanCode> code = set1ScanCode(event.key.keysym.scancode);
    if (!code) return;
    const bool pressed = event.type == SDL_KEYDOWN;
    const Uint16 modifiers = event.key.keysym.mod;
    const HeldModifiers held{(modifiers & KMOD_SHIFT) != 0, (modifiers & KMOD_ALT) != 0,
                             (modifiers & KMOD_CTRL) != 0};
    const InputDecision decision = inputFor(InputHost::Window, *code, held, pressed, event.key.repeat != 0);
    if (decision.kind == InputDecision::Kind::Show) player_.typed(*code, pressed);
    if (decision.kind == InputDecision::Kind::Act) act(*decision.key);
}

void WindowHost::leave() {
    player_.leave();
    viewerLeft_ = true;
}

void WindowHost::saveScreenshot() {
    // The frame on the display, unless the ring has moved past it since.
    const FrameRing::Slot* shown = presentedTime_ >= 0 ? frames_.at(presentedTime_) : nullptr;
    if (window_.view() != WindowView::Show)
        window_.saveWindowAtNextPresent(screenshotFolder_);
    else if (shown != nullptr)
        window_.saveScreenshot(shown->frame, screenshotFolder_);
    refreshDue_ = true;
}

void WindowHost::act(const InputKey& key) {
    const int64_t now = wallNowNs();
    switch (key.action) {
    case InputAction::Move: {
        const PlayerDo todo = player_.move(key.move, key.value);
        if (todo.newRun && todo.dropSound && audio_ != nullptr) audio_->cut();
        if (todo.changed) lastMove_ = key.move;
        holdAsThePlayerDoes();
        if (observer_ != nullptr)
            observer_->moved(key.move, todo, player_.shownNumber(), player_.shownTime(), player_.target());
        break;
    }
    case InputAction::MusicView: cycleView(now); break;
    case InputAction::Mute:
    case InputAction::Louder:
    case InputAction::Quieter:
        if (key.action == InputAction::Mute) volume_.toggleMute();
        if (key.action == InputAction::Louder) volume_.louder();
        if (key.action == InputAction::Quieter) volume_.quieter();
        if (audio_ != nullptr) audio_->setLevel(volume_.gain());
        // Muted says so for as long as it lasts; the volume is noted a while when set or back.
        volumeNoteUntilNs_ = volume_.muted() ? 0 : now + kTitleNoteNs;
        break;
    case InputAction::Fullscreen: window_.toggleFullscreen(); break;
    case InputAction::Screenshot: saveScreenshot(); break;
    case InputAction::Leave:
        if (window_.fullscreen())
            window_.toggleFullscreen();
        else
            leave();
        break;
    case InputAction::Share:
    case InputAction::Save:
    case InputAction::Help: break; // the page's alone
    }
    updateTitle(now);
}

void WindowHost::holdAsThePlayerDoes() {
    const bool hold = player_.holds();
    if (hold == held_) return;
    held_ = hold;
    const int64_t now = wallNowNs();
    clock_.hold(hold, now);
    if (audio_ != nullptr) audio_->pause(hold);
    if (hold)
        heldNs_ = now;
    else
        heldTotalNs_ += now - heldNs_;
}

void WindowHost::updateTitle(int64_t nowNs) {
    TitleNotes notes;
    notes.paused = held_;
    const bool computing = player_.state() == ShowPlayerState::Computing || player_.runAsked();
    if (computing) {
        notes.seekingTo = wholeSeconds(player_.target());
    } else if (held_ || nowNs < atNoteUntilNs_) {
        notes.at = wholeSeconds(showTime_);
        // A frame step notes its frame while the frame is held; a chapter move its scene.
        if ((lastMove_ == Move::FrameOn || lastMove_ == Move::FrameBack) && held_)
            notes.frame = presentedNumber_;
        if ((lastMove_ == Move::NextScene || lastMove_ == Move::ThisScene) && nowNs < atNoteUntilNs_)
            notes.scene = std::string(sceneName(player_.sceneAt(showTime_)));
    }
    if (nowNs < viewNoteUntilNs_) notes.view = viewNote_;
    notes.muted = volume_.muted();
    if (nowNs < volumeNoteUntilNs_) notes.volumePercent = volume_.percent();
    if (notes == titleNotes_) return;
    titleNotes_ = notes;
    title_ = windowTitle(notes);
    window_.setTitle(title_);
}

WindowFigures WindowHost::figures() const {
    WindowFigures figures = counts_;
    figures.refreshHz = window_.refreshHz();
    figures.displayPaced = schedule_->displayPaced();
    figures.paceRebases = clock_.rebases();
    figures.wallSeconds = static_cast<double>((endNs_ != 0 ? endNs_ : wallNowNs()) - startNs_) / 1e9;
    figures.showSeconds = ticksToSeconds(showTime_);
    figures.wallPacedSeconds = static_cast<double>(clock_.wallPacedNs()) / 1e9;
    const int64_t heldNs = heldTotalNs_ + (held_ && !finished_ ? wallNowNs() - heldNs_ : 0);
    figures.pausedSeconds = static_cast<double>(heldNs) / 1e9;
    figures.seekMeanMs = figures.seeks > 0
                             ? static_cast<double>(seekTotalNs_) / 1e6 / static_cast<double>(figures.seeks)
                             : 0.0;
    figures.musicDrawMeanMs = figures.musicDraws > 0 ? static_cast<double>(musicDrawNs_) / 1e6 /
                                                           static_cast<double>(figures.musicDraws)
                                                     : 0.0;
    figures.renderer = window_.rendererName();
    figures.vsync = window_.vsync();
    figures.audio = audio_ != nullptr;
    if (audio_ != nullptr) figures.audioFigures = audio_->figures();
    return figures;
}

} // namespace gm
