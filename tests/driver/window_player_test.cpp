// The window as a player, driven as a viewer drives it: the player's keys go into SDL's queue
// when the window has drawn a picture at a chosen show time (or a number of pictures after the
// last keys), and the window takes them as typed keys. Every run of a session (the first, and
// each one a seek starts) is replayed headless from its own key list: each frame the run kept
// to show and each sample it handed to the sound card must be the replay's, so a pause, a
// volume change or a seek never alters what the show computes, and a seek lands exactly where
// a run from the start with the keys before the moment sought is.
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "driver/demo.h"
#include "driver/show_snapshots.h"
#include "driver/window_run.h"
#include "host/control/chip_snapshots.h"
#include "host/headless/headless_host.h"
#include "host/window/window_host.h"
#include "machine/fm/fm_cores.h"
#include "machine/fm/nuked_fm_chip.h"
#include "tests/support/case_name.h"
#include "tests/support/sdl_key_events.h"
#include "tests/support/skip_or_fail.h"
#include "tests/support/window_display.h"

namespace gm {
namespace {

uint64_t frameHash(const FrameView& view) {
    static IndexedFrame frame;
    scanOut(view, frame);
    uint64_t hash = 14695981039346656037ull;
    const auto mix = [&hash](uint8_t byte) { hash = (hash ^ byte) * 1099511628211ull; };
    mix(static_cast<uint8_t>(frame.width >> 8));
    mix(static_cast<uint8_t>(frame.width));
    for (size_t i = 0; i < static_cast<size_t>(frame.width * frame.height); ++i) mix(frame.pixels[i]);
    for (uint8_t byte : frame.palette) mix(byte);
    return hash;
}

struct Frame {
    int64_t number = 0;
    Ticks time = 0;
    uint64_t hash = 0;
};

// One run of a window session, as the window saw it.
struct RunSeen {
    Ticks from = 0;
    int targetScene = -1; // a run to a scene's start lands wherever the scene starts
    std::vector<KeyPress> keys;
    std::optional<FmSnapshot> skipTo;
    std::string keyList; // the run's key events when it ended
    std::vector<Frame> kept;
    int64_t firstSample = -1;
    std::vector<int16_t> sound;
};

// A picture the window drew, and what the player said then.
struct Picture {
    int64_t run = 0;
    int64_t frameNumber = 0;
    Ticks showTime = 0;
    bool paused = false;
    bool seeking = false;
    float gain = 0;
    std::string title;
    bool fullscreen = false;
};

// Keys the viewer types: once the window has drawn a picture of run `run` at `atSeconds` of
// show time or later, and `afterPictures` pictures after the keys before.
struct Keys {
    int64_t run = 1;
    double atSeconds = 0;
    int afterPictures = 0;
    std::vector<SDL_Scancode> keys;
    enum class How { Tap, Down, Up } how = How::Tap; // pressed and let go, or one of the two
};

// A move as the player took it: the frame on screen then, and where it sent the show.
struct MoveSeen {
    Move move = Move::PlayOrPause;
    PlayerDo todo{};
    int64_t shownNumber = 0;
    Ticks shownTime = 0;
    Ticks target = 0;
};

struct Session {
    std::vector<RunSeen> runs;
    std::vector<MoveSeen> moves;
    std::vector<Picture> pictures;
    // For each of the viewer's keys: the picture after which it was typed.
    std::vector<size_t> typedAfter;
    std::string savedKeys; // what --save-keys writes
};

using test_machine::pushKey;

class Viewer : public WindowObserver {
  public:
    Viewer(Session& session, std::vector<Keys> script) : session_(session), script_(std::move(script)) {}

    void runStarting(const RunPlan& plan) override {
        RunSeen run;
        run.from = plan.target;
        run.targetScene = plan.targetScene;
        run.keys = plan.keys;
        if (plan.skipTo != nullptr) run.skipTo = *plan.skipTo;
        session_.runs.push_back(std::move(run));
    }
    void moved(Move move, const PlayerDo& todo, int64_t shownNumber, Ticks shownTime, Ticks target) override {
        session_.moves.push_back(MoveSeen{move, todo, shownNumber, shownTime, target});
    }
    void runEnded(const std::string& keyList) override { session_.runs.back().keyList = keyList; }
    void frameKept(const FrameView& frame) override {
        session_.runs.back().kept.push_back(Frame{frame.number, frame.time, frameHash(frame)});
    }
    void soundHanded(int64_t first, std::span<const int16_t> samples) override {
        RunSeen& run = session_.runs.back();
        if (run.firstSample < 0) run.firstSample = first;
        EXPECT_EQ(first, run.firstSample + static_cast<int64_t>(run.sound.size())) << "a gap in the sound";
        run.sound.insert(run.sound.end(), samples.begin(), samples.end());
    }
    void presented(const PlayerView& view) override {
        session_.pictures.push_back(Picture{view.run, view.frameNumber, view.showTime, view.paused,
                                            view.seeking, view.gain, std::string(view.title),
                                            view.fullscreen});
        ++sinceKeys_;
        if (next_ >= script_.size()) return;
        const Keys& due = script_[next_];
        // Run 0: whichever run is shown. Keys for a run, and Esc, wait for a frame of that run (not
        // the last one of the run before, kept while it computes ahead), so that they act on it.
        const bool escape =
            std::find(due.keys.begin(), due.keys.end(), SDL_SCANCODE_ESCAPE) != due.keys.end();
        if ((due.run != 0 && view.run != due.run) || view.frameTime < secondsToTicks(due.atSeconds) ||
            sinceKeys_ < due.afterPictures || ((escape || due.run != 0) && view.seeking))
            return;
        for (const SDL_Scancode key : due.keys) {
            if (due.how != Keys::How::Up) pushKey(key, true);
            if (due.how != Keys::How::Down) pushKey(key, false);
        }
        session_.typedAfter.push_back(session_.pictures.size() - 1);
        sinceKeys_ = 0;
        ++next_;
    }
    bool allTyped() const { return next_ == script_.size(); }

  private:
    Session& session_;
    std::vector<Keys> script_;
    size_t next_ = 0;
    int sinceKeys_ = 0;
};

// A headless run of the show, with a Nuked chip as the window's: its frames by number and its
// samples.
struct Replay : public Output {
    std::map<int64_t, Frame> frames;
    std::vector<int16_t> sound;
    void onFrame(const FrameView& frame) override {
        if (frame.number > 0) frames[frame.number] = Frame{frame.number, frame.time, frameHash(frame)};
    }
    void onAudio(std::span<const int16_t> samples) override {
        sound.insert(sound.end(), samples.begin(), samples.end());
    }
    void finish(Ticks) override {}
};

Replay replay(const std::string& keyList, std::optional<Ticks> until) {
    Replay out;
    HeadlessHost host({.until = until, .script = parseKeyList(keyList)});
    host.addOutput(out);
    Machine machine(host);
    const std::unique_ptr<FmChip> chip = makeFmChip(FmCore::Nuked);
    machine.board().plugFmChip(chip.get());
    ShowEvents events;
    Demo demo(machine, events);
    host.start(machine.board());
    demo.run();
    machine.board().finishAudio();
    host.finish(machine.board().now());
    return out;
}

// The FM chip at retrace edge `edge` of a run with `keys`, computed in full.
class ChipAtEdge : public MachineHost {
  public:
    ChipAtEdge(int64_t edge, const std::vector<KeyPress>& keys) : edge_(edge), control_(std::nullopt, keys) {}
    void onAudio(std::span<const int16_t>) override {}
    void onRetrace(const FrameView& frame) override {
        FmSnapshot snapshot;
        if (frame.number == edge_ && board->snapshotFm(snapshot)) taken = std::move(snapshot);
    }
    bool pollInput(Ticks now, KeyboardController& keyboard) override {
        return control_.poll(now, keyboard) && !taken;
    }
    PcBoard* board = nullptr;
    std::optional<FmSnapshot> taken;

  private:
    int64_t edge_;
    ShowControl control_;
};

std::optional<FmSnapshot> chipAtEdge(int64_t edge, const std::vector<KeyPress>& keys) {
    ChipAtEdge host(edge, keys);
    Machine machine(host);
    const std::unique_ptr<FmChip> chip = makeFmChip(FmCore::Nuked);
    machine.board().plugFmChip(chip.get());
    host.board = &machine.board();
    ShowEvents events;
    Demo demo(machine, events);
    demo.run();
    return host.taken;
}

// A snapshot's chip state as one chip holds it: a state names the addresses of the chip that
// saved it, so two are compared once loaded into the same chip.
std::vector<uint8_t> chipState(const FmSnapshot& snapshot) {
    static NukedFmChip chip;
    std::vector<uint8_t> state;
    EXPECT_TRUE(chip.loadState(snapshot.chip));
    chip.saveState(state);
    return state;
}

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The pictures of run `run` from the `from`-th key typed to the next one.
std::vector<Picture> picturesBetweenKeys(const Session& s, size_t from) {
    const size_t end = from + 1 < s.typedAfter.size() ? s.typedAfter[from + 1] : s.pictures.size();
    return std::vector<Picture>(s.pictures.begin() + static_cast<std::ptrdiff_t>(s.typedAfter[from]) + 1,
                                s.pictures.begin() + static_cast<std::ptrdiff_t>(end));
}

double seconds(Ticks t) { return ticksToSeconds(t); }

struct PlayerCase {
    const char* name;
    std::optional<double> until;
    std::vector<Keys> script;
    std::function<void(const Session&)> expect;
    std::string scriptedKeys = {}; // --keys
    bool everyKeyTyped = true;     // false: the session may end first (its stop time, the show's end)
};

void PrintTo(const PlayerCase& c, std::ostream* out) { *out << c.name; }

class WindowPlayer : public testing::TestWithParam<PlayerCase> {};

TEST_P(WindowPlayer, EveryRunIsTheHeadlessReplayOfItsKeysFrameForFrameAndSampleForSample) {
    const PlayerCase& c = GetParam();
    test_machine::chooseWindowDisplay();
    static const ShowSnapshots table(builtInShowSnapshots());
    Session session;
    Viewer viewer(session, c.script);
    WindowOptions options;
    options.size = PixelSize{640, 480};
    if (c.until) options.until = secondsToTicks(*c.until);
    if (!c.scriptedKeys.empty()) options.keys = parseKeyList(c.scriptedKeys);
    options.showSnapshots = &table;
    options.observer = &viewer;
#if defined(__SANITIZE_ADDRESS__)
    // The graphics libraries SDL loads for the window keep some memory to the end and are
    // unloaded before the leak check, so the window's part is checked for memory errors only.
    std::optional<__lsan::ScopedDisabler> systemLibraries(std::in_place);
#endif
    {
        std::optional<WindowHost> window;
        try {
            window.emplace(options);
        } catch (const NoDisplay& error) {
            GM_SKIP_OR_FAIL(test_machine::noDisplay(error.what()));
        }
        EXPECT_EQ(playInWindow(*window, FmCore::Nuked), 0);
        session.savedKeys = window->keyList();
    }
#if defined(__SANITIZE_ADDRESS__)
    systemLibraries.reset();
#endif
    if (c.everyKeyTyped) {
        ASSERT_TRUE(viewer.allTyped()) << "the session ended before the viewer typed every key";
    }
    ASSERT_FALSE(session.runs.empty());
    EXPECT_EQ(session.savedKeys, session.runs.back().keyList) << "--save-keys writes the run watched last";

    for (size_t r = 0; r < session.runs.size(); ++r) {
        const RunSeen& run = session.runs[r];
        SCOPED_TRACE("run " + std::to_string(r + 1) + ", its keys:\n" + run.keyList);
        // The player's keys are the window's own.
        for (const char* name : {"k@", "pause@", "left@", "right@", "home@", "m@", "up@", "down@"})
            EXPECT_EQ(run.keyList.find(name), std::string::npos) << name;
        // The chip a seek skips to is as a run with the seek's keys has it at that edge.
        if (run.skipTo) {
            EXPECT_LE(run.skipTo->time, run.from);
            const std::optional<FmSnapshot> computed = chipAtEdge(run.skipTo->edge, run.keys);
            ASSERT_TRUE(computed.has_value());
            EXPECT_EQ(run.skipTo->time, computed->time);
            EXPECT_TRUE(chipState(*run.skipTo) == chipState(*computed) &&
                        run.skipTo->output.previousIn == computed->output.previousIn &&
                        run.skipTo->output.previousOutQ16 == computed->output.previousOutQ16)
                << "the chip skipped to at " << seconds(run.skipTo->time) << " s is not this run's";
        }
        if (run.kept.empty()) continue;
        const Replay straight = replay(run.keyList, options.until);
        // A move lands on the first frame at or after the moment sought (a scene's start, where the
        // run has it).
        const Frame& first = run.kept.front();
        if (r == 0) {
            EXPECT_EQ(first.number, 1);
        } else if (run.targetScene < 0) {
            EXPECT_GE(first.time, run.from);
            if (first.number > 1) {
                EXPECT_LT(straight.frames.at(first.number - 1).time, run.from);
            }
        }
        for (size_t i = 0; i < run.kept.size(); ++i) {
            const Frame& kept = run.kept[i];
            ASSERT_EQ(kept.number, first.number + static_cast<int64_t>(i));
            ASSERT_TRUE(straight.frames.contains(kept.number)) << "frame " << kept.number;
            ASSERT_EQ(kept.hash, straight.frames.at(kept.number).hash)
                << "frame " << kept.number << " differs";
        }
        // The sound from the frame it lands on, to at least where the replay ends.
        if (run.sound.empty()) {
            EXPECT_EQ(straight.sound.size(), fmSamplesAt(first.time)) << "the run ended with nothing to hear";
            continue;
        }
        ASSERT_EQ(run.firstSample, r == 0 ? 0 : fmSamplesAt(first.time));
        const auto firstSample = static_cast<size_t>(run.firstSample);
        ASSERT_GE(run.sound.size() + firstSample, straight.sound.size());
        for (size_t i = 0; firstSample + i < straight.sound.size(); ++i)
            ASSERT_EQ(run.sound[i], straight.sound[firstSample + i]) << "sample " << firstSample + i;
    }
    c.expect(session);
}

// Move `m` of the session went exactly 5 s from the frame on screen when the window took it, and
// run `run` went there.
void expectSeekOfFive(const Session& s, size_t m, int run, double direction) {
    ASSERT_LT(m, s.moves.size());
    const MoveSeen& move = s.moves[m];
    EXPECT_TRUE(move.todo.newRun);
    EXPECT_EQ(move.target, move.shownTime + static_cast<Ticks>(direction) * secondsToTicks(kSeekStepSeconds));
    EXPECT_EQ(s.runs[static_cast<size_t>(run - 1)].from, move.target) << "run " << run;
}

// A viewer's random session: the player's keys of every kind and Space, typed some pictures
// apart, with scripted keys of its own, to a stop time; the same seed gives the same session.
PlayerCase randomSession(const char* name, uint32_t seed) {
    std::mt19937 next(seed);
    const auto below = [&next](uint32_t n) { return static_cast<int>(next() % n); };
    const SDL_Scancode keys[] = {SDL_SCANCODE_K,        SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT,
                                 SDL_SCANCODE_HOME,     SDL_SCANCODE_PERIOD, SDL_SCANCODE_COMMA,
                                 SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_PAGEUP, SDL_SCANCODE_3,
                                 SDL_SCANCODE_7,        SDL_SCANCODE_SPACE,  SDL_SCANCODE_SPACE};
    PlayerCase c{name, 40.0, {}, [](const Session&) {}};
    for (int i = 0; i < 14; ++i) {
        const SDL_Scancode key = keys[below(sizeof keys / sizeof keys[0])];
        // Space pressed and let go at once, or pressed now and let go later, in whatever state
        // the player is then (playing, paused, computing ahead).
        const Keys::How how = key == SDL_SCANCODE_SPACE ? static_cast<Keys::How>(below(3)) : Keys::How::Tap;
        c.script.push_back(Keys{0, 0, 3 + below(30), {key}, how});
    }
    c.script.push_back(Keys{0, 0, 10, {SDL_SCANCODE_ESCAPE}});
    c.scriptedKeys = "space@" + std::to_string(1 + below(20)) + ".5,space@" + std::to_string(21 + below(19));
    c.everyKeyTyped = false;
    return c;
}

INSTANTIATE_TEST_SUITE_P(RandomSessions, WindowPlayer,
                         testing::Values(randomSession("Seed1", 1), randomSession("Seed2", 2),
                                         randomSession("Seed3", 3), randomSession("Seed4", 4)),
                         CaseName());

INSTANTIATE_TEST_SUITE_P(
    Sessions, WindowPlayer,
    testing::Values(
        PlayerCase{"PauseAndResume",
                   4.0,
                   {{1, 1.5, 0, {SDL_SCANCODE_K}},
                    {1, 0, 30, {SDL_SCANCODE_SPACE}}, // typed while paused: reaches the show after it
                    {1, 0, 5, {SDL_SCANCODE_PAUSE}}},
                   [](const Session& s) {
                       ASSERT_EQ(s.runs.size(), 1u);
                       // From the pause to the resume the same frame at the same moment.
                       std::vector<Picture> paused = picturesBetweenKeys(s, 0);
                       const std::vector<Picture> more = picturesBetweenKeys(s, 1);
                       paused.insert(paused.end(), more.begin(), more.end());
                       ASSERT_GE(paused.size(), 30u);
                       for (const Picture& p : paused) {
                           EXPECT_TRUE(p.paused);
                           EXPECT_EQ(p.frameNumber, paused.front().frameNumber);
                           EXPECT_EQ(p.showTime, paused.front().showTime);
                           EXPECT_EQ(p.title, "Gravel Moon \u2014 paused at 0:01");
                       }
                       const std::vector<Picture> after = picturesBetweenKeys(s, 2);
                       ASSERT_FALSE(after.empty());
                       EXPECT_FALSE(after.back().paused);
                       EXPECT_GT(after.back().frameNumber, paused.front().frameNumber);
                       EXPECT_EQ(after.back().title, "Gravel Moon");
                       // The Space typed while paused reached the show once it went on.
                       const std::vector<KeyPress> keys = parseKeyList(s.savedKeys);
                       ASSERT_EQ(keys.size(), 2u); // and the Esc at the end
                       EXPECT_GE(keys[0].pressAt, paused.front().showTime);
                   }},
        PlayerCase{"SeekBackDropsTheKeysAfterTheMomentAndSeekAheadKeepsThem",
                   std::nullopt,
                   {{1, 1.0, 0, {SDL_SCANCODE_SPACE}}, // ends the title
                    {1, 3.0, 0, {SDL_SCANCODE_SPACE}}, // ends the caption: after the moment sought
                    {1, 6.5, 0, {SDL_SCANCODE_LEFT}},
                    {2, 2.5, 0, {SDL_SCANCODE_RIGHT}},
                    {3, 8.5, 0, {SDL_SCANCODE_ESCAPE}}},
                   [](const Session& s) {
                       ASSERT_EQ(s.runs.size(), 3u);
                       expectSeekOfFive(s, 0, 2, -1);
                       expectSeekOfFive(s, 1, 3, +1);
                       EXPECT_EQ(count(s.runs[0].keyList, "space@"), 2);
                       ASSERT_EQ(s.runs[1].keys.size(), 1u);
                       EXPECT_LT(s.runs[1].keys[0].pressAt, s.runs[1].from);
                       EXPECT_EQ(s.runs[2].keys, s.runs[1].keys);
                       EXPECT_EQ(count(s.savedKeys, "space@"), 1);
                       EXPECT_EQ(count(s.savedKeys, "esc@"), 1);
                       // The title said where the seek went, and then where it landed.
                       const auto landed =
                           std::find_if(s.pictures.begin(), s.pictures.end(),
                                        [](const Picture& p) { return p.run == 3 && !p.seeking; });
                       ASSERT_NE(landed, s.pictures.end());
                       EXPECT_EQ(landed->title,
                                 "Gravel Moon \u2014 at " + showTimeText(s.runs[2].kept.front().time));
                   }},
        PlayerCase{"SeekingWhilePausedStaysPausedOnTheFrameOfTheNewMoment",
                   std::nullopt,
                   {{1, 2.0, 0, {SDL_SCANCODE_K}},
                    {1, 0, 10, {SDL_SCANCODE_RIGHT}},
                    {2, 0, 20, {SDL_SCANCODE_LEFT}},
                    {3, 0, 20, {SDL_SCANCODE_K}},
                    {3, 3.0, 0, {SDL_SCANCODE_ESCAPE}}},
                   [](const Session& s) {
                       ASSERT_EQ(s.runs.size(), 3u);
                       for (const size_t k : {size_t{1}, size_t{2}}) {
                           const std::vector<Picture> pictures = picturesBetweenKeys(s, k);
                           const RunSeen& run = s.runs[k];
                           int shown = 0;
                           for (const Picture& p : pictures) {
                               if (p.seeking) continue; // still the last frame
                               ++shown;
                               EXPECT_EQ(p.run, static_cast<int64_t>(k) + 1);
                               EXPECT_TRUE(p.paused);
                               EXPECT_EQ(p.frameNumber, run.kept.front().number);
                               EXPECT_EQ(p.showTime, run.kept.front().time);
                               EXPECT_EQ(p.title, "Gravel Moon \u2014 paused at " +
                                                      showTimeText(run.kept.front().time));
                           }
                           EXPECT_GE(shown, 15) << "after key " << k;
                       }
                       // Paused, the show stands at the moment a seek goes on from: exactly 5 s.
                       const Ticks step = secondsToTicks(kSeekStepSeconds);
                       ASSERT_EQ(s.moves.size(), 4u);
                       // The frame on screen: paused, the one every picture since the pause showed.
                       EXPECT_EQ(s.moves[1].shownNumber, s.pictures[s.typedAfter[1]].frameNumber);
                       EXPECT_EQ(s.runs[1].from, s.moves[1].shownTime + step);
                       EXPECT_EQ(s.runs[2].from, s.runs[1].kept.front().time - step);
                       EXPECT_FALSE(s.pictures.back().paused);
                   }},
        PlayerCase{"SeekAheadPastTheStopTimeLandsOnTheLastFrame",
                   3.0,
                   {{1, 1.0, 0, {SDL_SCANCODE_RIGHT}}},
                   [](const Session& s) {
                       ASSERT_EQ(s.runs.size(), 3u);
                       EXPECT_EQ(s.runs[1].from, secondsToTicks(3.0) - 1);
                       EXPECT_TRUE(s.runs[1].kept.empty()) << "the stop came before the moment sought";
                       // The last frame before the stop time, and nothing after it.
                       ASSERT_EQ(s.runs[2].kept.size(), 1u);
                       const Replay straight = replay(s.runs[2].keyList, secondsToTicks(3.0));
                       EXPECT_EQ(s.runs[2].kept.front().number, straight.frames.rbegin()->first);
                   }},
        PlayerCase{"BackPastTheStartAndHomeLandOnTheFirstFrameAndARunAfterASeekHasATrailOfItsOwn",
                   std::nullopt,
                   {{1, 1.0, 0, {SDL_SCANCODE_SPACE}}, // ends the title: the show differs from here on
                    {1, 3.0, 0, {SDL_SCANCODE_LEFT}},
                    {2, 1.5, 0, {SDL_SCANCODE_SPACE}}, // ends it later
                    {2, 2.0, 0, {SDL_SCANCODE_RIGHT}},
                    {3, 7.5, 0, {SDL_SCANCODE_HOME}},
                    {4, 0.5, 0, {SDL_SCANCODE_ESCAPE}}},
                   [](const Session& s) {
                       ASSERT_EQ(s.runs.size(), 4u);
                       for (const size_t r : {size_t{1}, size_t{3}}) {
                           EXPECT_EQ(s.runs[r].from, 0);
                           EXPECT_TRUE(s.runs[r].keys.empty());
                           EXPECT_EQ(s.runs[r].kept.front().number, 1);
                       }
                       // The seek ahead goes on from the second run's own snapshots, not the first's.
                       expectSeekOfFive(s, 1, 3, +1);
                       ASSERT_EQ(s.runs[2].keys.size(), 1u);
                       EXPECT_GT(s.runs[2].keys[0].pressAt, secondsToTicks(1.5));
                       ASSERT_TRUE(s.runs[2].skipTo.has_value());
                       EXPECT_GE(s.runs[2].skipTo->time, secondsToTicks(2.0));
                   }},
        PlayerCase{"KeysPressedAndLetGoWhilePausedReachTheShowAtTheFrameARunLandedOn",
                   std::nullopt,
                   {{1, 1.0, 0, {SDL_SCANCODE_K}},
                    {1, 0, 5, {SDL_SCANCODE_HOME}},
                    {2, 0, 10, {SDL_SCANCODE_RIGHT}},
                    {3, 0, 10, {SDL_SCANCODE_SPACE}, Keys::How::Down},
                    {3, 0, 5, {SDL_SCANCODE_SPACE}, Keys::How::Up},
                    {3, 0, 5, {SDL_SCANCODE_K}},
                    {3, 6.5, 0, {SDL_SCANCODE_ESCAPE}}},
                   [](const Session& s) {
                       ASSERT_EQ(s.runs.size(), 3u);
                       // Held, the window computes nothing past the frame a run landed on: the
                       // keys typed meanwhile reach the show at that frame once it plays, as in
                       // the page, whatever the sound card's lead.
                       const Ticks landed = s.runs[2].kept.front().time;
                       const std::vector<KeyPress> keys = parseKeyList(s.savedKeys);
                       ASSERT_EQ(keys.size(), 2u) << s.savedKeys; // and the Esc at the end
                       EXPECT_EQ(*scanCodeName(keys[0].key), "space");
                       EXPECT_LE(keys[0].pressAt, landed);
                       EXPECT_GT(keys[0].pressAt, landed - secondsToTicks(0.001)) << s.savedKeys;
                       // Let go at the same frame: a key list spaces one frame's events a microsecond apart.
                       EXPECT_LE(keys[0].releaseAt - keys[0].pressAt, secondsToTicks(0.000001) + 1);
                   }},
        PlayerCase{
            "AMovePastTheEndOfAStopTimeLandsOnTheLastFrameAndTheWindowStaysAPlayer",
            3.0,
            {{1, 2.5, 0, {SDL_SCANCODE_K}}, {1, 0, 5, {SDL_SCANCODE_RIGHT}}, {0, 0, 30, {SDL_SCANCODE_K}}},
            [](const Session& s) {
                // Every key was typed: the window stayed after landing on the last frame,
                // paused, and played out to the stop time on K.
                ASSERT_GE(s.runs.size(), 2u);
                const RunSeen& last = s.runs.back();
                ASSERT_EQ(last.kept.size(), 1u);
                const Replay straight = replay(last.keyList, secondsToTicks(3.0));
                EXPECT_EQ(last.kept.front().number, straight.frames.rbegin()->first);
                const auto held = std::count_if(s.pictures.begin(), s.pictures.end(), [&](const Picture& p) {
                    return p.run == static_cast<int64_t>(s.runs.size()) && p.paused && !p.seeking;
                });
                EXPECT_GE(held, 25) << "held on the last frame until K";
            }},
        PlayerCase{"UpWhileMutedBringsTheSoundBackAStepLouderAndDownStaysMuted",
                   std::nullopt,
                   {{1, 0.5, 0, {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN}},
                    {1, 0.8, 3, {SDL_SCANCODE_M}},
                    {1, 1.0, 3, {SDL_SCANCODE_DOWN}},
                    {1, 1.2, 3, {SDL_SCANCODE_UP}},
                    {1, 1.5, 3, {SDL_SCANCODE_ESCAPE}}},
                   [](const Session& s) {
                       const std::vector<std::pair<float, std::string>> after = {
                           {0.64f, "Gravel Moon \u2014 volume 80 %"},
                           {0.0f, "Gravel Moon \u2014 muted"},
                           {0.0f, "Gravel Moon \u2014 muted"},
                           {0.64f, "Gravel Moon \u2014 volume 80 %"}};
                       for (size_t k = 0; k < after.size(); ++k) {
                           const std::vector<Picture> pictures = picturesBetweenKeys(s, k);
                           ASSERT_FALSE(pictures.empty());
                           EXPECT_FLOAT_EQ(pictures.back().gain, after[k].first) << "after key " << k;
                           EXPECT_EQ(pictures.back().title, after[k].second) << "after key " << k;
                       }
                   }},
        PlayerCase{"FIsFullscreenAndTheFirstEscInFullscreenLeavesIt",
                   std::nullopt,
                   {{1, 0.5, 0, {SDL_SCANCODE_F}},
                    {1, 0, 10, {SDL_SCANCODE_ESCAPE}},
                    {1, 0, 10, {SDL_SCANCODE_ESCAPE}}},
                   [](const Session& s) {
                       ASSERT_EQ(s.runs.size(), 1u);
                       const std::vector<Picture> full = picturesBetweenKeys(s, 0);
                       ASSERT_FALSE(full.empty());
                       EXPECT_TRUE(full.back().fullscreen);
                       const std::vector<Picture> left = picturesBetweenKeys(s, 1);
                       ASSERT_FALSE(left.empty()) << "the first Esc left fullscreen, and the window stayed";
                       EXPECT_FALSE(left.back().fullscreen);
                       // F is the viewer's; the Esc that ended it reached the show.
                       EXPECT_EQ(count(s.savedKeys, "@"), 1) << s.savedKeys;
                       EXPECT_EQ(count(s.savedKeys, "esc@"), 1) << s.savedKeys;
                   }},
        // The script the page's test types too (tests/web/hosts_agree.test.mjs): paused, moves to
        // moments of their own, Space pressed and let go while held, played on, Esc. With
        // GM_WINDOW_KEYS_OUT set, the key list --save-keys writes goes to that file for it.
        PlayerCase{"TheScriptThePageTypesToo",
                   std::nullopt,
                   {{1, 1.0, 0, {SDL_SCANCODE_K}},
                    {1, 0, 5, {SDL_SCANCODE_HOME}},
                    {2, 0, 10, {SDL_SCANCODE_RIGHT}},
                    {3, 0, 10, {SDL_SCANCODE_RIGHT}},
                    {4, 0, 10, {SDL_SCANCODE_SPACE}, Keys::How::Down},
                    {4, 0, 5, {SDL_SCANCODE_SPACE}, Keys::How::Up},
                    {4, 0, 5, {SDL_SCANCODE_K}},
                    {4, 11.0, 0, {SDL_SCANCODE_ESCAPE}}},
                   [](const Session& s) {
                       ASSERT_EQ(s.runs.size(), 4u);
                       EXPECT_EQ(count(s.savedKeys, "space@"), 1) << s.savedKeys;
                       if (const char* out = std::getenv("GM_WINDOW_KEYS_OUT")) {
                           std::FILE* file = std::fopen(out, "w");
                           ASSERT_NE(file, nullptr) << out;
                           std::fputs(s.savedKeys.c_str(), file);
                           std::fclose(file);
                       }
                   }},
        PlayerCase{"VolumeAndMuteSetTheCardsLevelAndLeaveTheSamplesAlone",
                   std::nullopt,
                   {{1, 0.5, 0, {SDL_SCANCODE_M}},
                    {1, 0.8, 3, {SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN, SDL_SCANCODE_DOWN}},
                    {1, 1.0, 3, {SDL_SCANCODE_M}},
                    {1, 1.2, 3, {SDL_SCANCODE_UP}},
                    {1, 1.5, 3, {SDL_SCANCODE_ESCAPE}}},
                   [](const Session& s) {
                       ASSERT_EQ(s.runs.size(), 1u);
                       // The level the card was asked for after each of the keys.
                       const std::vector<std::pair<float, std::string>> after = {
                           {0.0f, "Gravel Moon \u2014 muted"},
                           {0.0f, "Gravel Moon \u2014 muted"},
                           {0.49f, "Gravel Moon \u2014 volume 70 %"},
                           {0.64f, "Gravel Moon \u2014 volume 80 %"}};
                       for (size_t k = 0; k < after.size(); ++k) {
                           const std::vector<Picture> pictures = picturesBetweenKeys(s, k);
                           ASSERT_FALSE(pictures.empty());
                           EXPECT_FLOAT_EQ(pictures.back().gain, after[k].first) << "after key " << k;
                           EXPECT_EQ(pictures.back().title, after[k].second) << "after key " << k;
                       }
                       EXPECT_EQ(count(s.savedKeys, "@"), 1) << "only the Esc reached the show";
                   }}),
    CaseName());

} // namespace
} // namespace gm
