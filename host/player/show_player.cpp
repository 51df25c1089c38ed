#include "host/player/show_player.h"

#include <algorithm>
#include <limits>

#include "machine/board/vga.h"

namespace gm {

namespace {

constexpr Ticks kNever = std::numeric_limits<Ticks>::max();
// The show's length when no key comes and no table says more: 8062 frames.
constexpr Ticks kNominalShowTicks = kGraphicsFrameTiming.ticksFor(8062);

constexpr std::string_view kSceneNames[kPlayerSceneCount] = {"title", "text plasma", "rotozoomer",
                                                             "wireframe torus", "end scroller"};

constexpr std::string_view kMoveNames[kMoveCount] = {
    "playOrPause", "back",   "ahead", "toStart",    "frameOn", "frameBack", "nextScene",
    "thisScene",   "tenths", "to",    "watchAgain", "play",    "pause"};

constexpr PlayerStateInfo kStates[] = {
    {ShowPlayerState::Loading, "loading", false, true, false, false},
    {ShowPlayerState::Ready, "ready", false, false, true, false},
    {ShowPlayerState::Playing, "playing", true, false, false, false},
    {ShowPlayerState::Paused, "paused", false, false, false, false},
    {ShowPlayerState::Computing, "computing", false, true, false, false},
    {ShowPlayerState::Ended, "ended", false, false, true, true},
};
static_assert(std::size(kStates) == std::variant_size_v<PlayerStateData>);

// The state a run that computed ahead lands in.
PlayerStateData landedAs(Lands lands) {
    switch (lands) {
    case Lands::Ready: return player_state::Ready{};
    case Lands::Paused: return player_state::Paused{};
    case Lands::Playing: return player_state::Playing{};
    }
    return player_state::Paused{};
}

template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

std::string_view sceneName(int scene) {
    return scene >= 0 && scene < kPlayerSceneCount ? kSceneNames[scene] : std::string_view();
}

std::optional<Move> moveNamed(std::string_view name) {
    for (int i = 0; i < kMoveCount; ++i)
        if (kMoveNames[i] == name) return static_cast<Move>(i);
    return std::nullopt;
}

std::string_view moveName(Move move) {
    const int i = static_cast<int>(move);
    return i >= 0 && i < kMoveCount ? kMoveNames[i] : std::string_view();
}

std::span<const PlayerStateInfo> playerStates() { return kStates; }
const PlayerStateInfo& playerStateInfo(ShowPlayerState state) { return kStates[static_cast<size_t>(state)]; }
std::string_view playerStateName(ShowPlayerState state) { return playerStateInfo(state).name; }

ShowPlayer::ShowPlayer(ShowPlayerOptions options)
    : options_(std::move(options)), state_(player_state::Loading{options_.startsAs}),
      control_(options_.until, options_.script) {
    target_.at = std::max<Ticks>(options_.startAt, 0);
}

// --- the state machine -----------------------------------------------------------------------

PlayerDo ShowPlayer::handle(const PlayerEvent& event) {
    PlayerDo todo = std::visit(Overloaded{
                                   [this](const player_event::MoveAsked& e) { return onMove(e); },
                                   [this](const player_event::KeyTyped& e) { return onKey(e); },
                                   [this](const player_event::Leave&) { return onLeave(); },
                                   [this](const player_event::Landed& e) { return onLanded(e); },
                                   [this](const player_event::RunStopped&) { return onRunStopped(); },
                                   [this](const player_event::HeardToEnd&) { return onHeardToEnd(); },
                               },
                               event);
    todo.holds = holds();
    return todo;
}

PlayerDo ShowPlayer::become(PlayerStateData next, PlayerDo todo) {
    state_ = std::move(next);
    todo.changed = true;
    todo.holds = holds();
    return todo;
}

bool ShowPlayer::holds() const {
    return std::visit(Overloaded{
                          [](const player_state::Loading& s) { return s.lands != Lands::Playing; },
                          [](const player_state::Ready&) { return true; },
                          [](const player_state::Playing&) { return false; },
                          [](const player_state::Paused&) { return true; },
                          [](const player_state::Computing& s) { return s.lands != Lands::Playing; },
                          [](const player_state::Ended&) { return false; },
                      },
                      state_);
}

bool ShowPlayer::leaving() const {
    const auto* ended = std::get_if<player_state::Ended>(&state_);
    return ended != nullptr && ended->by == EndedBy::Leaving;
}

bool ShowPlayer::startNeverCame() const {
    const auto* ended = std::get_if<player_state::Ended>(&state_);
    return ended != nullptr && ended->by == EndedBy::NoStart;
}

bool ShowPlayer::runAsked() const {
    const auto* computing = std::get_if<player_state::Computing>(&state_);
    return computing != nullptr && computing->run > run_.id;
}

PlayerDo ShowPlayer::onMove(const player_event::MoveAsked& asked) {
    // The viewer has left and the run is about to stop: nothing moves before it has.
    if (leaving() && !run_.over) return {};
    switch (asked.move) {
    case Move::PlayOrPause:
    case Move::Play:
    case Move::Pause: return playOrPause(asked.move);
    case Move::WatchAgain:
        if (std::holds_alternative<player_state::Loading>(state_)) return {};
        // The session's start, with the script alone: the viewer's keys all go.
        typing_.clear();
        return goTo(MoveTarget{options_.startAt, -1, -1}, Lands::Playing, true);
    default: break;
    }
    // Nothing is on screen to move from yet.
    if (std::holds_alternative<player_state::Loading>(state_)) return {};
    const std::optional<MoveTarget> to = targetOf(asked.move, asked.value, base());
    if (!to) return {};
    return goTo(*to, landsAfter(asked.move));
}

PlayerDo ShowPlayer::playOrPause(Move move) {
    using namespace player_state;
    const bool play = move == Move::Play;
    const bool pause = move == Move::Pause;
    return std::visit(Overloaded{
                          [&](const Loading& s) -> PlayerDo {
                              // What the viewer wants while it loads is kept for when it lands.
                              const bool playing = s.lands == Lands::Playing;
                              if ((play && playing) || (pause && !playing)) return {};
                              const Lands held =
                                  options_.startsAs == Lands::Playing ? Lands::Paused : options_.startsAs;
                              return become(Loading{playing ? held : Lands::Playing});
                          },
                          [&](const Ready&) -> PlayerDo { return pause ? PlayerDo{} : become(Playing{}); },
                          [&](const Playing&) -> PlayerDo { return play ? PlayerDo{} : become(Paused{}); },
                          [&](const Paused&) -> PlayerDo { return pause ? PlayerDo{} : become(Playing{}); },
                          [&](const Computing& s) -> PlayerDo {
                              // How the run computing ahead lands.
                              const bool playing = s.lands == Lands::Playing;
                              if ((play && playing) || (pause && !playing)) return {};
                              Computing next = s;
                              next.lands = playing ? Lands::Paused : Lands::Playing;
                              return become(next);
                          },
                          [&](const Ended&) -> PlayerDo {
                              if (pause) return {};
                              return onMove(player_event::MoveAsked{Move::WatchAgain, 0});
                          },
                      },
                      state_);
}

Lands ShowPlayer::landsAfter(Move move) const {
    if (move == Move::FrameOn || move == Move::FrameBack) return Lands::Paused;
    const auto* computing = std::get_if<player_state::Computing>(&state_);
    const bool playing = plays() || (computing != nullptr && computing->lands == Lands::Playing);
    return playing ? Lands::Playing : Lands::Paused;
}

PlayerDo ShowPlayer::onKey(const player_event::KeyTyped& key) {
    // The emulated keyboard has no typematic repeat.
    if (key.repeat) return {};
    // Waiting for the viewer to start the show, a key starts it (and is not the show's); a
    // modifier held on its way to another key does not.
    const bool waits =
        playerStateInfo(state()).waits || (std::holds_alternative<player_state::Loading>(state_) &&
                                           std::get<player_state::Loading>(state_).lands == Lands::Ready);
    if (waits && !leaving())
        return key.pressed && !isModifierKey(key.key) ? playOrPause(Move::Play) : PlayerDo{};
    typing_.push_back(KeyEvent{0, key.key, key.pressed});
    return {};
}

PlayerDo ShowPlayer::onLeave() {
    if (std::holds_alternative<player_state::Loading>(state_) ||
        std::holds_alternative<player_state::Ended>(state_))
        return {};
    // The show gets the Esc, which ends its key list, and the run stops at its next edge.
    typing_.push_back(KeyEvent{0, kEscapeKey, true});
    return become(player_state::Ended{EndedBy::Leaving});
}

PlayerDo ShowPlayer::onLanded(const player_event::Landed& landed) {
    run_.landed = true;
    run_.landedAt = landed.time;
    target_ = MoveTarget{landed.time, -1, -1};
    shownNumber_ = landed.number;
    shownTime_ = landed.time;
    if (const auto* loading = std::get_if<player_state::Loading>(&state_))
        return become(landedAs(loading->lands));
    if (const auto* computing = std::get_if<player_state::Computing>(&state_))
        return become(landedAs(computing->lands));
    return {};
}

PlayerDo ShowPlayer::onRunStopped() {
    if (std::holds_alternative<player_state::Ended>(state_)) {
        run_.over = true;
        return {};
    }
    if (runAsked()) return PlayerDo{.newRun = true};
    if (!run_.landed) {
        if (std::holds_alternative<player_state::Loading>(state_) || run_.lastEdge < 0) {
            // The session's start lies past the end of its show: nothing to show.
            run_.over = true;
            return become(player_state::Ended{EndedBy::NoStart});
        }
        // The run ended before the moment sought: the next lands on its last frame.
        end_ = run_.lastEdge;
        target_ = MoveTarget{run_.lastEdge, -1, -1};
        player_state::Computing next = std::get<player_state::Computing>(state_);
        next.to = target_;
        next.run = run_.id + 1;
        return become(next, PlayerDo{.newRun = true});
    }
    end_ = run_.lastEdge;
    run_.over = true;
    return PlayerDo{.changed = true, .holds = holds()};
}

PlayerDo ShowPlayer::onHeardToEnd() {
    if (run_.over && plays()) return become(player_state::Ended{EndedBy::TheEnd});
    return {};
}

// --- runs ------------------------------------------------------------------------------------

const RunPlan& ShowPlayer::beginRun(const FmSnapshotSource& chip) {
    chip_ = &chip;
    const int64_t id = run_.id + 1;
    const bool first = std::holds_alternative<player_state::Loading>(state_);
    run_.id = id;
    run_.fromPowerOn = first && target_.at == 0;
    run_.landed = false;
    run_.landedAt = 0;
    run_.over = false;
    run_.lastEdge = -1;
    run_.edges.count = 0;
    run_.starts.fill(-1);
    run_.down.clear();
    control_ = ShowControl(options_.until, options_.script, kept_);

    // The chip is left out up to the latest snapshot before the moment that holds for the keys:
    // the table's up to the first key, the trail's anywhere (it holds for these keys).
    skip_.reset();
    // A scene not yet started starts after the frames the run watched computed; the chip runs
    // its lead before the moment.
    const Ticks moment = target_.scene >= 0 ? watched_.lastEdge : target_.at;
    const Ticks bound = options_.chipLead < moment ? moment - options_.chipLead : 0;
    if (bound > 0) {
        if (options_.table != nullptr) {
            Ticks firstKey = bound;
            for (const KeyPress& press : options_.script) firstKey = std::min(firstKey, press.pressAt);
            for (const KeyEvent& e : kept_) firstKey = std::min(firstKey, e.at);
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
    if (!control_.beforeStop(time) || runAsked()) return EdgeVerdict::Past;
    run_.edges.add(number, time);
    run_.lastEdge = time;
    // Snapshots only where the chip runs (none while it is left out); they hold for the runs to
    // come until a move's keys differ.
    if (chip_ != nullptr && options_.keepTrail) trail_.atRetrace(*chip_, time);
    if (run_.landed) return EdgeVerdict::Shows;
    if (!reached(number, time)) return EdgeVerdict::Ahead;
    handle(player_event::Landed{number, time});
    return EdgeVerdict::Lands;
}

Ticks ShowPlayer::picturesSeenFrom() const {
    if (run_.landed) return 0;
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
        const Ticks start = run_.starts[static_cast<size_t>(target_.scene)];
        return (start >= 0 && time >= start) || time >= latestMoment();
    }
    return time >= target_.at;
}

bool ShowPlayer::poll(Ticks now, KeyboardController& keyboard) {
    if (!control_.poll(now, keyboard)) {
        // A scripted Esc ends the show, as the viewer's does; before the session's start, the
        // start never comes.
        if (control_.escapePressed() && !std::holds_alternative<player_state::Ended>(state_)) {
            const bool loading = std::holds_alternative<player_state::Loading>(state_);
            become(player_state::Ended{loading ? EndedBy::NoStart : EndedBy::Leaving});
        }
        return false;
    }
    if (runAsked()) return false;
    const bool leaving = this->leaving();
    if (leaving || (run_.landed && plays())) {
        for (const KeyEvent& key : typing_) {
            // A release of a key pressed in a run that is gone is not passed on.
            const auto down = std::find(run_.down.begin(), run_.down.end(), key.key);
            if (key.pressed && down == run_.down.end()) run_.down.push_back(key.key);
            if (!key.pressed) {
                if (down == run_.down.end()) continue;
                run_.down.erase(down);
            }
            control_.sendKey(now, keyboard, key.key, key.pressed);
            kept_.push_back(KeyEvent{now, key.key, key.pressed});
        }
        typing_.clear();
    }
    return !leaving;
}

void ShowPlayer::sceneStarting(int scene, Ticks now) {
    if (scene >= 0 && scene < kPlayerSceneCount) run_.starts[static_cast<size_t>(scene)] = now;
}

// --- moves -----------------------------------------------------------------------------------

void ShowPlayer::shown(int64_t run, int64_t number, Ticks time) {
    if (run != run_.id || !run_.landed || computing()) return;
    shownNumber_ = number;
    shownTime_ = time;
}

Ticks ShowPlayer::base() const { return computing() ? target_.at : shownTime_; }

int64_t ShowPlayer::baseFrame() const {
    return computing() && target_.frame >= 0 ? target_.frame : shownNumber_;
}

Ticks ShowPlayer::latestMoment() const {
    Ticks latest = secondsToTicks(kLatestMomentSeconds);
    // At most the last tick before the stop time: a run computing ahead to it meets the stop
    // first (or its last frame, on that very tick) and lands on its last frame.
    if (options_.until) latest = std::min(latest, *options_.until - 1);
    if (end_) latest = std::min(latest, *end_);
    return std::max<Ticks>(latest, 0);
}

Ticks ShowPlayer::clamp(Ticks t) const { return std::clamp<Ticks>(t, 0, latestMoment()); }

std::optional<MoveTarget> ShowPlayer::targetOf(Move move, double value, Ticks from) const {
    const Ticks step = secondsToTicks(kSeekStepSeconds);
    const Ticks frameTicks = kGraphicsFrameTiming.ticksFor(1);
    switch (move) {
    case Move::Back: return MoveTarget{from - step, -1, -1};
    case Move::Ahead: return MoveTarget{from + step, -1, -1};
    case Move::ToStart: return MoveTarget{0, -1, -1};
    case Move::To: return MoveTarget{secondsToTicks(std::max(value, 0.0)), -1, -1};
    case Move::Tenths: {
        const Ticks tenths = std::clamp<Ticks>(static_cast<Ticks>(value), 0, 9);
        return MoveTarget{length() / 10 * tenths, -1, -1};
    }
    case Move::FrameOn: {
        if (end_ && from >= *end_) return std::nullopt;
        // In a row after a move to a moment (or a scene), whose frame is not known yet: a frame's
        // time after where it goes.
        if (computing() && target_.frame < 0) return MoveTarget{from + frameTicks, -1, -1};
        const int64_t frame = baseFrame() + 1;
        // Any moment after the edge before it and up to its own keeps the same keys.
        return MoveTarget{edgeTime(frame).value_or(from + 1), -1, frame};
    }
    case Move::FrameBack: {
        if (computing() && target_.frame < 0) return MoveTarget{from - frameTicks, -1, -1};
        const int64_t frame = baseFrame() - 1;
        if (frame < 1) return MoveTarget{0, -1, -1};
        return MoveTarget{edgeTime(frame).value_or(from - frameTicks), -1, frame};
    }
    case Move::ThisScene: {
        const int scene = sceneAt(from);
        const std::array<Ticks, kPlayerSceneCount> starts = sceneStarts();
        Ticks start = std::max<Ticks>(starts[static_cast<size_t>(scene)], 0);
        if (scene > 0 && from - start < secondsToTicks(kChapterBackSeconds))
            start = std::max<Ticks>(starts[static_cast<size_t>(scene - 1)], 0);
        return MoveTarget{start, -1, -1};
    }
    case Move::NextScene: {
        const int next = sceneAt(from) + 1;
        if (next >= kPlayerSceneCount) return std::nullopt;
        const Ticks known = knownStarts()[static_cast<size_t>(next)];
        if (known >= 0) return MoveTarget{known, -1, -1};
        // Not started yet in the run: the run computes until it starts, wherever the keys put it.
        const Ticks guess = sceneStarts()[static_cast<size_t>(next)];
        if (guess >= 0 && guess > latestMoment()) return MoveTarget{latestMoment(), -1, -1};
        return MoveTarget{std::max(guess, from + 1), next, -1};
    }
    default: return std::nullopt;
    }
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
    if (const std::optional<Ticks> t = run_.edges.timeOf(number)) return t;
    return watched_.edges.timeOf(number);
}

PlayerDo ShowPlayer::goTo(MoveTarget to, Lands lands, bool dropAllKept) {
    if (to.scene < 0 && to.frame < 0) to.at = clamp(to.at);
    // The run watched is the one a move leaves; moves in a row leave the same one.
    if (run_.landed || run_.over) {
        // Its key list ends at its latest frame, also where the run stops before that frame's input.
        if (run_.lastEdge >= 0) control_.frameShown(run_.lastEdge);
        watched_.set = true;
        watched_.control = control_;
        watched_.edges = run_.edges;
        watched_.lastEdge = run_.lastEdge;
        watched_.starts = run_.starts;
    }
    // The viewer's key events at or after the moment go; a key held across it is let go there. A
    // scene's start lies after what the run watched has computed: every event before it stays, and a
    // key held then is let go just after (the scene may wait for its release).
    const Ticks cut = dropAllKept ? -1 : (to.scene >= 0 ? kNever : to.at);
    const Ticks letGoAt = to.scene >= 0 ? std::max<Ticks>(watched_.lastEdge, 0) + 1 : cut;
    Ticks differsFrom = kNever;
    std::vector<KeyEvent> kept;
    std::vector<ScanCode> held;
    for (const KeyEvent& e : kept_) {
        if (e.at >= cut) {
            differsFrom = std::min(differsFrom, e.at);
            continue;
        }
        kept.push_back(e);
        const auto down = std::find(held.begin(), held.end(), e.key);
        if (e.pressed && down == held.end()) held.push_back(e.key);
        if (!e.pressed && down != held.end()) held.erase(down);
    }
    for (const ScanCode key : held) {
        kept.push_back(KeyEvent{letGoAt, key, false});
        differsFrom = std::min(differsFrom, letGoAt);
    }
    kept_ = std::move(kept);
    if (differsFrom != kNever) {
        // What the runs before left from there on belongs to a run that is gone.
        trail_.dropAfter(differsFrom);
        if (end_ && *end_ > differsFrom) end_.reset();
        watched_.edges.dropAfter(differsFrom);
        watched_.lastEdge = std::min(watched_.lastEdge, differsFrom);
        for (Ticks& start : watched_.starts)
            if (start > differsFrom) start = -1;
    }
    target_ = to;
    // The sound queued is the run's being left, unless a run already computes ahead.
    const bool dropSound = !computing();
    return become(player_state::Computing{to, lands, run_.id + 1},
                  PlayerDo{.newRun = true, .dropSound = dropSound});
}

// --- what the player knows ----------------------------------------------------------------------

std::array<Ticks, kPlayerSceneCount> ShowPlayer::knownStarts() const {
    std::array<Ticks, kPlayerSceneCount> starts = run_.starts;
    for (size_t i = 0; i < starts.size(); ++i)
        if (starts[i] < 0) starts[i] = watched_.starts[i];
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
    return computing() && watched_.set ? watched_.control.keyList() : control_.keyList();
}

std::string ShowPlayer::linkKeys(Ticks t) const {
    std::string script = options_.scriptText;
    if (script.empty() && !options_.script.empty()) {
        // The script as the keyboard gets it, written as every key list is.
        std::vector<KeyEvent> events;
        Ticks last = 0;
        for (const KeyPress& press : options_.script) {
            events.push_back(KeyEvent{press.pressAt, press.key, true});
            events.push_back(KeyEvent{press.releaseAt, press.key, false});
            last = std::max(last, press.releaseAt);
        }
        std::stable_sort(events.begin(), events.end(),
                         [](const KeyEvent& a, const KeyEvent& b) { return a.at < b.at; });
        KeyLog scripted;
        for (const KeyEvent& e : events) scripted.note(e.at, e.key, e.pressed);
        script = scripted.keyListBefore(last + 1);
    }
    KeyLog typed;
    for (const KeyEvent& e : kept_) typed.note(e.at, e.key, e.pressed);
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
                release = kept_[j].at;
                break;
            }
        keys.push_back(KeyPress{kept_[i].key, kept_[i].at, release});
    }
    return keys;
}

} // namespace gm
