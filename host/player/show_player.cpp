#include "host/player/show_player.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "machine/board/vga.h"

namespace gm {

namespace {

constexpr Ticks kNever = std::numeric_limits<Ticks>::max();
// The show's length when no key comes and no table says more: 8062 frames.
constexpr Ticks kNominalShowTicks = kGraphicsFrameTiming.ticksFor(8062);

constexpr std::string_view kSceneNames[kPlayerSceneCount] = {"title", "text plasma", "rotozoomer",
                                                             "wireframe torus", "end scroller"};

// "12.345678901": seconds to the nanosecond, so that a list read back gives the same ticks.
std::string exactSeconds(Ticks t) {
    const long long nanoseconds =
        std::llround(static_cast<double>(t) * 1e9 / static_cast<double>(kCrystalHz));
    char text[40];
    std::snprintf(text, sizeof text, "%lld.%09lld", nanoseconds / 1'000'000'000, nanoseconds % 1'000'000'000);
    std::string s(text);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

} // namespace

std::string_view sceneName(int scene) {
    return scene >= 0 && scene < kPlayerSceneCount ? kSceneNames[scene] : std::string_view();
}

std::optional<Move> moveNamed(std::string_view name) {
    constexpr std::string_view kNames[kMoveCount] = {
        "playOrPause", "back",   "ahead", "toStart",    "frameOn", "frameBack", "nextScene",
        "thisScene",   "tenths", "to",    "watchAgain", "play",    "pause"};
    for (int i = 0; i < kMoveCount; ++i)
        if (kNames[i] == name) return static_cast<Move>(i);
    return std::nullopt;
}

std::string_view moveResultName(MoveResult result) {
    switch (result) {
    case MoveResult::Nothing: return "nothing";
    case MoveResult::Paused: return "paused";
    case MoveResult::Playing: return "playing";
    case MoveResult::NewRun: return "newRun";
    }
    return "";
}

std::string_view playerStateName(ShowPlayerState state) {
    switch (state) {
    case ShowPlayerState::Loading: return "loading";
    case ShowPlayerState::Ready: return "ready";
    case ShowPlayerState::Playing: return "playing";
    case ShowPlayerState::Paused: return "paused";
    case ShowPlayerState::Computing: return "computing";
    case ShowPlayerState::Ended: return "ended";
    }
    return "";
}

ShowPlayer::ShowPlayer(ShowPlayerOptions options)
    : options_(std::move(options)), control_(options_.until, options_.script) {
    target_.at = std::max<Ticks>(options_.startAt, 0);
}

// --- runs ------------------------------------------------------------------------------------

const RunPlan& ShowPlayer::beginRun(const PcBoard& board) {
    board_ = &board;
    ++runs_;
    live_ = false;
    fromPowerOn_ = first_ && target_.at == 0;
    runAsked_ = false;
    runOver_ = false;
    lastEdge_ = -1;
    edges_.count = 0;
    down_.clear();
    starts_.fill(-1);
    const std::vector<KeyPress> presses = options_.script;
    std::vector<KeyEvent> typed;
    for (const TypedEvent& e : kept_) typed.push_back(KeyEvent{e.edge, e.key, e.pressed});
    control_ = ShowControl(options_.until, presses, typed);

    // The chip is left out up to the latest snapshot before the moment that holds for the keys:
    // the table's up to the first key, the trail's anywhere (it holds for these keys).
    skip_.reset();
    // A scene not yet started starts after the frames the run watched computed.
    const Ticks bound = target_.scene >= 0 ? watchedLastEdge_ : target_.at;
    if (bound > 0) {
        if (options_.table != nullptr) {
            Ticks firstKey = bound;
            for (const KeyPress& press : presses) firstKey = std::min(firstKey, press.pressAt);
            for (const TypedEvent& e : kept_) firstKey = std::min(firstKey, e.edge);
            skip_ = options_.table->latestAtOrBefore(firstKey);
        }
        const FmSnapshot* trailed = trail_.latestAtOrBefore(bound);
        if (trailed != nullptr && (!skip_ || trailed->time > skip_->time)) skip_ = *trailed;
    }
    plan_.target = target_.at;
    plan_.targetScene = target_.scene;
    plan_.keys = runKeys();
    plan_.skipTo = skip_ ? &*skip_ : nullptr;
    return plan_;
}

EdgeVerdict ShowPlayer::atEdge(int64_t number, Ticks time) {
    if (!control_.beforeStop(time) || runAsked_) return EdgeVerdict::Past;
    edges_.add(number, time);
    lastEdge_ = time;
    // Snapshots only where the chip runs (none while it is left out); they hold for the runs to
    // come until a move's keys differ.
    if (board_ != nullptr && options_.keepTrail) trail_.atRetrace(*board_, time);
    if (live_) return EdgeVerdict::Shows;
    if (!reached(number, time)) return EdgeVerdict::Ahead;
    land(number, time);
    return EdgeVerdict::Lands;
}

Ticks ShowPlayer::picturesSeenFrom() const {
    if (live_) return 0;
    // A frame's time is only a guess where the run watched did not come to it: a frame before
    // it and one more, to spare. A scene's start is the best guess of it: a run that meets the
    // scene earlier lands at its first edge, before the scene draws anything.
    if (target_.frame >= 0) return std::max<Ticks>(target_.at - kGraphicsFrameTiming.ticksFor(2), 0);
    return target_.at;
}

bool ShowPlayer::reached(int64_t number, Ticks time) const {
    if (target_.frame >= 0) return number >= target_.frame;
    if (target_.scene >= 0) {
        // Or, should the scene never come (a key held in the one before), the latest moment a
        // move goes to.
        const Ticks start = starts_[static_cast<size_t>(target_.scene)];
        return (start >= 0 && time >= start) || time >= latestMoment();
    }
    return time >= target_.at;
}

void ShowPlayer::land(int64_t number, Ticks time) {
    live_ = true;
    landedAt_ = time;
    target_ = Target{time, -1, -1};
    shownNumber_ = number;
    shownTime_ = time;
    if (first_) {
        first_ = false;
        state_ = options_.startPaused    ? ShowPlayerState::Paused
                 : options_.startPlaying ? ShowPlayerState::Playing
                                         : ShowPlayerState::Ready;
    } else {
        state_ = playAfter_ ? ShowPlayerState::Playing : ShowPlayerState::Paused;
    }
}

bool ShowPlayer::poll(Ticks now, KeyboardController& keyboard) {
    if (!control_.poll(now, keyboard)) {
        // A scripted Esc leaves, as the viewer's does.
        if (control_.escapePressed()) leaving_ = true;
        return false;
    }
    if (runAsked_) return false;
    if (leaving_ || (live_ && state_ == ShowPlayerState::Playing)) {
        for (const TypedEvent& key : typing_) {
            // A release of a key pressed in a run that is gone is not passed on.
            const auto down = std::find(down_.begin(), down_.end(), key.key);
            if (key.pressed && down == down_.end()) down_.push_back(key.key);
            if (!key.pressed) {
                if (down == down_.end()) continue;
                down_.erase(down);
            }
            control_.sendKey(now, keyboard, key.key, key.pressed);
            kept_.push_back(TypedEvent{now, key.key, key.pressed});
        }
        typing_.clear();
    }
    return !leaving_;
}

void ShowPlayer::sceneStarting(int scene, Ticks now) {
    if (scene >= 0 && scene < kPlayerSceneCount) starts_[static_cast<size_t>(scene)] = now;
}

bool ShowPlayer::runEnded() {
    if (leaving_) {
        runOver_ = true;
        startNeverCame_ = first_ && !live_;
        state_ = ShowPlayerState::Ended;
        return false;
    }
    if (runAsked_) return true;
    if (!live_) {
        if (first_ || lastEdge_ < 0) {
            // The session's start lies past the end of its show: nothing to show.
            startNeverCame_ = first_;
            runOver_ = true;
            state_ = ShowPlayerState::Ended;
            return false;
        }
        // The run ended before the moment sought: the next lands on its last frame.
        end_ = lastEdge_;
        target_ = Target{lastEdge_, -1, -1};
        runAsked_ = true;
        return true;
    }
    end_ = lastEdge_;
    runOver_ = true;
    return false;
}

void ShowPlayer::heardToTheEnd() {
    if (runOver_ && state_ == ShowPlayerState::Playing) state_ = ShowPlayerState::Ended;
}

// --- the viewer's keys -------------------------------------------------------------------------

void ShowPlayer::typed(ScanCode key, bool pressed) { typing_.push_back(TypedEvent{0, key, pressed}); }

void ShowPlayer::leave() { leaving_ = true; }

// --- moves -----------------------------------------------------------------------------------

void ShowPlayer::shown(int64_t number, Ticks time) {
    shownNumber_ = number;
    shownTime_ = time;
}

Ticks ShowPlayer::base() const { return state_ == ShowPlayerState::Computing ? target_.at : shownTime_; }

Ticks ShowPlayer::latestMoment() const {
    Ticks latest = secondsToTicks(kLatestMomentSeconds);
    // At most the last tick before the stop time: a run computing ahead to it meets the stop
    // first (or its last frame, on that very tick) and lands on its last frame.
    if (options_.until) latest = std::min(latest, *options_.until - 1);
    if (end_) latest = std::min(latest, *end_);
    return std::max<Ticks>(latest, 0);
}

Ticks ShowPlayer::clamp(Ticks t) const { return std::clamp<Ticks>(t, 0, latestMoment()); }

MoveResult ShowPlayer::move(Move move, double value) {
    if (state_ == ShowPlayerState::Loading) return MoveResult::Nothing;
    // A page whose viewer ended the show stays a player: a move goes on from its last frame.
    if (state_ == ShowPlayerState::Ended) leaving_ = false;
    const bool playing =
        state_ == ShowPlayerState::Playing || (state_ == ShowPlayerState::Computing && playAfter_);
    const Ticks step = secondsToTicks(kSeekStepSeconds);
    const Ticks from = base();
    switch (move) {
    case Move::PlayOrPause:
        if (state_ == ShowPlayerState::Ended) return this->move(Move::WatchAgain);
        if (state_ == ShowPlayerState::Computing) {
            playAfter_ = !playAfter_;
            return playAfter_ ? MoveResult::Playing : MoveResult::Paused;
        }
        if (state_ == ShowPlayerState::Playing) {
            state_ = ShowPlayerState::Paused;
            return MoveResult::Paused;
        }
        state_ = ShowPlayerState::Playing;
        return MoveResult::Playing;
    case Move::Play:
        // A second gesture or media key before the first has played is no pause.
        if (playing) return MoveResult::Nothing;
        return this->move(Move::PlayOrPause);
    case Move::Pause:
        if (!playing) return MoveResult::Nothing;
        return this->move(Move::PlayOrPause);
    case Move::Back: return goTo(Target{from - step, -1, -1}, playing);
    case Move::Ahead: return goTo(Target{from + step, -1, -1}, playing);
    case Move::ToStart: return goTo(Target{0, -1, -1}, playing);
    case Move::To: return goTo(Target{secondsToTicks(std::max(value, 0.0)), -1, -1}, playing);
    case Move::Tenths: {
        const Ticks tenths = std::clamp<Ticks>(static_cast<Ticks>(value), 0, 9);
        return goTo(Target{length() / 10 * tenths, -1, -1}, playing);
    }
    case Move::FrameOn: {
        if (end_ && from >= *end_) return MoveResult::Nothing;
        // In a row after a move to a moment (or a scene), whose frame is not known yet: a frame's
        // time after where it goes.
        if (state_ == ShowPlayerState::Computing && target_.frame < 0)
            return goTo(Target{from + kGraphicsFrameTiming.ticksFor(1), -1, -1}, false);
        const int64_t frame = baseFrame() + 1;
        // Any moment after the edge before it and up to its own keeps the same keys.
        return goTo(Target{edgeTime(frame).value_or(from + 1), -1, frame}, false);
    }
    case Move::FrameBack: {
        if (state_ == ShowPlayerState::Computing && target_.frame < 0)
            return goTo(Target{from - kGraphicsFrameTiming.ticksFor(1), -1, -1}, false);
        const int64_t frame = baseFrame() - 1;
        if (frame < 1) return goTo(Target{0, -1, -1}, false);
        const Ticks at = edgeTime(frame).value_or(from - kGraphicsFrameTiming.ticksFor(1));
        return goTo(Target{at, -1, frame}, false);
    }
    case Move::ThisScene: {
        const int scene = sceneAt(from);
        const std::array<Ticks, kPlayerSceneCount> starts = sceneStarts();
        Ticks start = std::max<Ticks>(starts[static_cast<size_t>(scene)], 0);
        if (scene > 0 && from - start < secondsToTicks(kChapterBackSeconds))
            start = std::max<Ticks>(starts[static_cast<size_t>(scene - 1)], 0);
        return goTo(Target{start, -1, -1}, playing);
    }
    case Move::NextScene: {
        const int next = sceneAt(from) + 1;
        if (next >= kPlayerSceneCount) return MoveResult::Nothing;
        const Ticks known = knownStarts()[static_cast<size_t>(next)];
        if (known >= 0) return goTo(Target{known, -1, -1}, playing);
        // Not started yet in the run: the run computes until it starts, wherever the keys put it.
        const Ticks guess = sceneStarts()[static_cast<size_t>(next)];
        if (guess >= 0 && guess > latestMoment()) return goTo(Target{latestMoment(), -1, -1}, playing);
        return goTo(Target{std::max(guess, from + 1), next, -1}, playing);
    }
    case Move::WatchAgain:
        // The session's start, with the script alone: the viewer's keys all go.
        typing_.clear();
        return goTo(Target{options_.startAt, -1, -1}, true, true);
    }
    return MoveResult::Nothing;
}

int64_t ShowPlayer::baseFrame() const {
    return state_ == ShowPlayerState::Computing && target_.frame >= 0 ? target_.frame : shownNumber_;
}

std::optional<Ticks> ShowPlayer::EdgeRing::timeOf(int64_t number) const {
    const size_t held = std::min(count, kEdges);
    for (size_t i = 0; i < held; ++i) {
        const auto& e = edges[(count - 1 - i) % kEdges];
        if (e.first == number) return e.second;
    }
    return std::nullopt;
}

void ShowPlayer::EdgeRing::dropAfter(Ticks t) {
    while (count > 0 && edges[(count - 1) % kEdges].second > t) --count;
}

std::optional<Ticks> ShowPlayer::edgeTime(int64_t number) const {
    if (const std::optional<Ticks> t = edges_.timeOf(number)) return t;
    return watchedEdges_.timeOf(number);
}

MoveResult ShowPlayer::goTo(Target to, bool playAfter, bool dropAllKept) {
    if (leaving_) return MoveResult::Nothing;
    if (to.scene < 0 && to.frame < 0) to.at = clamp(to.at);
    // The run watched is the one a move leaves; moves in a row leave the same one.
    if (live_ || runOver_) {
        watched_ = control_;
        watchedSet_ = true;
        watchedEdges_ = edges_;
        watchedLastEdge_ = lastEdge_;
        carried_ = starts_;
    }
    // The viewer's key events at or after the moment go; a key held across it is let go there. A
    // scene's start lies after what the run watched has computed: every event before it stays, and a
    // key held then is let go just after (the scene may wait for its release).
    const Ticks cut = dropAllKept ? -1 : (to.scene >= 0 ? kNever : to.at);
    const Ticks letGoAt = to.scene >= 0 ? std::max<Ticks>(watchedLastEdge_, 0) + 1 : cut;
    Ticks differsFrom = kNever;
    std::vector<TypedEvent> kept;
    std::vector<ScanCode> held;
    for (const TypedEvent& e : kept_) {
        if (e.edge >= cut) {
            differsFrom = std::min(differsFrom, e.edge);
            continue;
        }
        kept.push_back(e);
        const auto down = std::find(held.begin(), held.end(), e.key);
        if (e.pressed && down == held.end()) held.push_back(e.key);
        if (!e.pressed && down != held.end()) held.erase(down);
    }
    for (const ScanCode key : held) {
        kept.push_back(TypedEvent{letGoAt, key, false});
        differsFrom = std::min(differsFrom, letGoAt);
    }
    kept_ = std::move(kept);
    if (differsFrom != kNever) {
        // What the runs before left from there on belongs to a run that is gone.
        trail_.dropAfter(differsFrom);
        if (end_ && *end_ > differsFrom) end_.reset();
        watchedEdges_.dropAfter(differsFrom);
        watchedLastEdge_ = std::min(watchedLastEdge_, differsFrom);
        for (Ticks& start : carried_)
            if (start > differsFrom) start = -1;
    }
    target_ = to;
    playAfter_ = playAfter;
    state_ = ShowPlayerState::Computing;
    runAsked_ = true;
    return MoveResult::NewRun;
}

// --- what the player knows ----------------------------------------------------------------------

std::array<Ticks, kPlayerSceneCount> ShowPlayer::knownStarts() const {
    std::array<Ticks, kPlayerSceneCount> starts = starts_;
    for (size_t i = 0; i < starts.size(); ++i)
        if (starts[i] < 0) starts[i] = carried_[i];
    return starts;
}

const std::vector<Ticks>& ShowPlayer::plainStarts() const {
    static const std::vector<Ticks> none;
    return options_.table != nullptr ? options_.table->sceneStarts() : none;
}

Ticks ShowPlayer::shiftFromPlain(const std::array<Ticks, kPlayerSceneCount>& known) const {
    const std::vector<Ticks>& plain = plainStarts();
    Ticks shift = 0;
    for (size_t i = 0; i < known.size() && i < plain.size(); ++i)
        if (known[i] >= 0) shift = known[i] - plain[i];
    return shift;
}

std::array<Ticks, kPlayerSceneCount> ShowPlayer::sceneStarts() const {
    std::array<Ticks, kPlayerSceneCount> starts = knownStarts();
    // The scenes come one after another: those not started yet come where they would without keys
    // from the latest started on.
    const std::vector<Ticks>& plain = plainStarts();
    const Ticks shift = shiftFromPlain(starts);
    for (size_t i = 0; i < starts.size() && i < plain.size(); ++i)
        if (starts[i] < 0) starts[i] = plain[i] + shift;
    return starts;
}

int ShowPlayer::sceneAt(Ticks t) const {
    const std::array<Ticks, kPlayerSceneCount> starts = sceneStarts();
    int scene = 0;
    for (int i = 0; i < kPlayerSceneCount; ++i)
        if (starts[static_cast<size_t>(i)] >= 0 && starts[static_cast<size_t>(i)] <= t) scene = i;
    return scene;
}

Ticks ShowPlayer::length() const {
    Ticks length = kNominalShowTicks;
    if (options_.until) {
        length = *options_.until;
    } else if (end_) {
        length = *end_;
    } else if (plainStarts().size() > kPlayerSceneCount) {
        // Where the end scroller has shown its list once, shifted as the latest scene started.
        length = plainStarts()[kPlayerSceneCount] + shiftFromPlain(knownStarts());
    }
    return std::max(length, shownTime_);
}

std::string ShowPlayer::keyList() const {
    const bool computing = state_ == ShowPlayerState::Computing && watchedSet_;
    return computing ? watched_.keyList() : control_.keyList();
}

std::string ShowPlayer::linkKeys(Ticks t) const {
    std::string script = options_.scriptText;
    if (script.empty()) {
        for (const KeyPress& press : options_.script) {
            const std::optional<std::string_view> name = scanCodeName(press.key);
            if (!name) continue;
            if (!script.empty()) script += ",";
            script += std::string(*name) + "@" + exactSeconds(press.pressAt) + "+" +
                      exactSeconds(press.releaseAt - press.pressAt);
        }
    }
    KeyLog typed;
    for (const TypedEvent& e : kept_) typed.note(e.edge, e.key, e.pressed);
    const std::string own = typed.keyListBefore(t);
    if (script.empty()) return own;
    return own.empty() ? script : script + "," + own;
}

std::vector<KeyPress> ShowPlayer::runKeys() const {
    std::vector<KeyPress> keys = options_.script;
    // The viewer's kept events as presses, each held until its release (or the moment sought).
    for (size_t i = 0; i < kept_.size(); ++i) {
        if (!kept_[i].pressed) continue;
        Ticks release = kNever;
        for (size_t j = i + 1; j < kept_.size(); ++j)
            if (!kept_[j].pressed && kept_[j].key == kept_[i].key) {
                release = kept_[j].edge;
                break;
            }
        keys.push_back(KeyPress{kept_[i].key, kept_[i].edge, release});
    }
    return keys;
}

} // namespace gm
