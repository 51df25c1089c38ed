// The music view in the window, driven as a viewer drives it: V goes through the show, the show
// with the view beside it, the view alone and the scopes alone, and the view's picture is always
// of the moment the sound card plays (after a seek, and held while paused); with a core that
// gives no channels V says so and the window stays on the show. Ctrl+F5 with the view shown saves the
// whole window (GM_KEEP_WINDOW_PICTURE=FILE keeps a copy of it).
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "driver/show_snapshots.h"
#include "driver/window_run.h"
#include "host/window/window_host.h"
#include "machine/fm/fm_cores.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/sdl_key_events.h"
#include "tests/support/skip_or_fail.h"
#include "tests/support/window_display.h"

namespace gm {
namespace {

// Small enough for SDL's offscreen desktop (1024 x 768).
constexpr PixelSize kWindow{960, 540};
// The samples of one refresh of a 60 Hz display, rounded up: the view may be this far behind
// the sound heard.
constexpr int64_t kRefreshSamples = 49716 / 60 + 1;

using test_machine::tapKey;

uint64_t hashOf(std::span<const uint8_t> bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (const uint8_t byte : bytes) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// What the viewer saw at a picture.
struct Seen {
    int64_t run = 0;
    Ticks frameTime = 0;
    bool paused = false;
    bool seeking = false;
    std::string title;
    WindowView shows = WindowView::Show;
    WindowLayout layout{};
    int64_t heardSample = 0;
    int64_t musicHeardEnd = -1;
    size_t musicBytes = 0;
    uint64_t musicHash = 0;
};

// Types each step's keys once its condition holds at a picture, `after` pictures after the
// step before.
struct Step {
    std::function<bool(const Seen&)> when;
    std::vector<SDL_Scancode> keys;
    Uint16 modifiers = KMOD_NONE;
    int after = 0;
};

class Viewer : public WindowObserver {
  public:
    explicit Viewer(std::vector<Step> steps) : steps_(std::move(steps)) {}
    void presented(const PlayerView& view) override {
        seen.push_back(Seen{view.run, view.frameTime, view.paused, view.seeking, std::string(view.title),
                            view.shows, view.layout, view.heardSample, view.musicHeardEnd, view.music.size(),
                            hashOf(view.music)});
        ++since_;
        if (next_ >= steps_.size()) return;
        const Step& step = steps_[next_];
        if (since_ < step.after || !step.when(seen.back())) return;
        for (const SDL_Scancode key : step.keys) tapKey(key, step.modifiers);
        typedAt.push_back(seen.size() - 1);
        since_ = 0;
        ++next_;
    }
    bool allTyped() const { return next_ == steps_.size(); }
    // The pictures from step `from`'s keys to the next step's.
    std::vector<Seen> between(size_t from) const {
        const size_t end = from + 1 < typedAt.size() ? typedAt[from + 1] : seen.size();
        return std::vector<Seen>(seen.begin() + static_cast<std::ptrdiff_t>(typedAt[from]) + 1,
                                 seen.begin() + static_cast<std::ptrdiff_t>(end));
    }

    std::vector<Seen> seen;
    std::vector<size_t> typedAt;

  private:
    std::vector<Step> steps_;
    size_t next_ = 0;
    int since_ = 0;
};

// Runs a window session of `core` with the viewer's steps, its screenshots into `folder`.
void playSession(Viewer& viewer, FmCore core, const std::string& folder) {
    test_machine::chooseWindowDisplay();
    static const ShowSnapshots table(builtInShowSnapshots());
    WindowOptions options;
    options.size = kWindow;
    options.until = secondsToTicks(100);
    options.screenshotFolder = folder;
    if (core == FmCore::Nuked) options.showSnapshots = &table;
    options.observer = &viewer;
#if defined(__SANITIZE_ADDRESS__)
    // The graphics libraries SDL loads for the window keep some memory to the end and are
    // unloaded before the leak check, so the window's part is checked for memory errors only.
    const __lsan::ScopedDisabler systemLibraries;
#endif
    std::optional<WindowHost> window;
    try {
        window.emplace(options);
    } catch (const NoDisplay& error) {
        GM_SKIP_OR_FAIL(test_machine::noDisplay(error.what()));
    }
    EXPECT_EQ(playInWindow(*window, core), 0);
    const WindowFigures figures = window->figures();
    std::printf("music view: %lld pictures drawn, %.2f ms each (drawn and uploaded)\n",
                static_cast<long long>(figures.musicDraws), figures.musicDrawMeanMs);
    EXPECT_TRUE(viewer.allTyped()) << "the session ended before the viewer typed every key";
}

// The view drawn is of the sound heard, within a refresh.
void expectHeard(const Seen& s) {
    EXPECT_GE(s.musicHeardEnd, s.heardSample - kRefreshSamples)
        << "at " << ticksToSeconds(s.frameTime) << " s";
    EXPECT_LE(s.musicHeardEnd, s.heardSample) << "at " << ticksToSeconds(s.frameTime) << " s";
}

const auto playing = [](int64_t run, double fromSeconds) {
    return [run, fromSeconds](const Seen& s) {
        return s.run == run && !s.seeking && !s.paused && s.frameTime >= secondsToTicks(fromSeconds);
    };
};
const auto showing = [](WindowView view) { return [view](const Seen& s) { return s.shows == view; }; };

int pngSide(const std::vector<char>& png, size_t at) {
    return (static_cast<uint8_t>(png[at]) << 24) | (static_cast<uint8_t>(png[at + 1]) << 16) |
           (static_cast<uint8_t>(png[at + 2]) << 8) | static_cast<uint8_t>(png[at + 3]);
}

TEST(WindowMusicView, VGoesThroughTheViewsAndTheViewIsOfTheMomentHeardAfterASeekAndWhilePaused) {
    const ScratchFolder folder;
    Viewer viewer({
        {playing(1, 1.0), {SDL_SCANCODE_V}},                                        // 0: beside
        {showing(WindowView::Beside), {SDL_SCANCODE_5}, KMOD_NONE, 20},             // 1: to 50 s
        {playing(2, 50.0), {SDL_SCANCODE_K}, KMOD_NONE, 20},                        // 2: pause
        {[](const Seen& s) { return s.paused; }, {SDL_SCANCODE_F5}, KMOD_CTRL, 20}, // 3: screenshot
        {[](const Seen&) { return true; }, {SDL_SCANCODE_K}, KMOD_NONE, 10},        // 4: play on
        {playing(2, 51.0), {SDL_SCANCODE_V}, KMOD_NONE, 10},                        // 5: alone
        {showing(WindowView::Music), {SDL_SCANCODE_V}, KMOD_NONE, 10},              // 6: the scopes
        {showing(WindowView::Scopes), {SDL_SCANCODE_V}, KMOD_NONE, 10},             // 7: the show
        {showing(WindowView::Show), {SDL_SCANCODE_ESCAPE}, KMOD_NONE, 10},          // 8
    });
    playSession(viewer, FmCore::Nuked, folder.path().string());
    if (testing::Test::HasFatalFailure() || testing::Test::IsSkipped()) return;
    ASSERT_EQ(viewer.typedAt.size(), 9u);

    // Beside: the view its least width (a quarter is less), the show 4:3 in the rest.
    const WindowLayout beside{PixelRect{0, 30, 640, 480}, PixelRect{640, 0, 320, 540}};
    const WindowLayout alone{PixelRect{}, PixelRect{0, 0, 960, 540}};
    const WindowLayout show{PixelRect{120, 0, 720, 540}, PixelRect{}};
    // Before V the show alone, nothing of the view drawn.
    for (size_t i = 0; i <= viewer.typedAt[0]; ++i) {
        EXPECT_EQ(viewer.seen[i].shows, WindowView::Show);
        EXPECT_EQ(viewer.seen[i].musicBytes, 0u);
        EXPECT_EQ(viewer.seen[i].musicHeardEnd, -1) << "the view was drawn while not shown";
    }
    const auto besidePictures = viewer.between(0);
    ASSERT_FALSE(besidePictures.empty());
    EXPECT_NE(besidePictures.back().title.find("music view beside the show"), std::string::npos)
        << besidePictures.back().title;
    for (const Seen& s : besidePictures) {
        if (s.shows != WindowView::Beside) continue;
        EXPECT_EQ(s.layout, beside);
        EXPECT_EQ(s.musicBytes, size_t{320} * 540 * 3);
        expectHeard(s);
    }
    // After the seek, the pictures of the new run from 50 s on.
    bool landed = false;
    for (const Seen& s : viewer.between(1)) {
        if (s.run != 2 || s.seeking) continue;
        landed = true;
        EXPECT_GE(s.heardSample, fmSamplesAt(secondsToTicks(50)));
        expectHeard(s);
    }
    EXPECT_TRUE(landed);
    // Paused, the view holds: one moment, one picture.
    std::vector<Seen> held;
    for (const Seen& s : viewer.between(2))
        if (s.paused) held.push_back(s);
    ASSERT_GE(held.size(), 10u);
    for (const Seen& s : held) {
        EXPECT_EQ(s.musicHeardEnd, held.front().musicHeardEnd);
        EXPECT_EQ(s.musicHash, held.front().musicHash);
        expectHeard(s);
    }
    for (const Seen& s : viewer.between(4))
        if (s.shows == WindowView::Beside && !s.paused) expectHeard(s);
    const auto alonePictures = viewer.between(5);
    ASSERT_FALSE(alonePictures.empty());
    EXPECT_EQ(alonePictures.back().layout, alone);
    EXPECT_EQ(alonePictures.back().musicBytes, size_t{960} * 540 * 3);
    expectHeard(alonePictures.back());
    // The scopes alone: the whole window, another picture of the moment heard.
    const auto scopesPictures = viewer.between(6);
    ASSERT_FALSE(scopesPictures.empty());
    EXPECT_NE(scopesPictures.back().title.find("scopes"), std::string::npos) << scopesPictures.back().title;
    EXPECT_EQ(scopesPictures.back().layout, alone);
    EXPECT_EQ(scopesPictures.back().musicBytes, size_t{960} * 540 * 3);
    EXPECT_NE(scopesPictures.back().musicHash, alonePictures.back().musicHash);
    expectHeard(scopesPictures.back());
    const auto showPictures = viewer.between(7);
    ASSERT_FALSE(showPictures.empty());
    EXPECT_EQ(showPictures.back().layout, show);
    EXPECT_EQ(showPictures.back().musicBytes, 0u);

    // The screenshot is the whole window, the view beside the show.
    const std::filesystem::path shot = folder / "gravel-moon-0001.png";
    ASSERT_TRUE(std::filesystem::exists(shot));
    std::ifstream file(shot, std::ios::binary);
    const std::vector<char> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(pngSide(png, 16), kWindow.width);
    EXPECT_EQ(pngSide(png, 20), kWindow.height);
    if (const char* keep = std::getenv("GM_KEEP_WINDOW_PICTURE"))
        std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
}

TEST(WindowMusicView, WithACoreWithoutChannelsVSaysSoAndTheShowStays) {
    const ScratchFolder folder;
    Viewer viewer({
        {playing(1, 0.5), {SDL_SCANCODE_V}},
        {[](const Seen&) { return true; }, {SDL_SCANCODE_ESCAPE}, KMOD_NONE, 10},
    });
    playSession(viewer, FmCore::Dosbox, folder.path().string());
    if (testing::Test::HasFatalFailure() || testing::Test::IsSkipped()) return;
    ASSERT_EQ(viewer.typedAt.size(), 2u);
    const auto after = viewer.between(0);
    ASSERT_FALSE(after.empty());
    EXPECT_NE(after.back().title.find("no music view"), std::string::npos) << after.back().title;
    for (const Seen& s : after) {
        EXPECT_EQ(s.shows, WindowView::Show);
        EXPECT_EQ(s.musicBytes, 0u);
    }
}

} // namespace
} // namespace gm
