// A window session replayed headless: a window run on the window tests' display (paced by the
// wall clock, so it takes its seven seconds of show time) with scripted keys and keys typed into the
// window, its saved key list replayed by a headless run; every frame the window emulated is the
// same in the replay.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "driver/demo.h"
#include "host/headless/headless_host.h"
#include "host/window/window_host.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/sdl_key_events.h"
#include "tests/support/skip_or_fail.h"
#include "tests/support/window_display.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

constexpr double kUntilSeconds = 7;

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

using test_machine::pushKey;

// The window host with a hash of every frame it emulates, and keys typed at chosen frames: they
// wait in SDL's queue as typed keys do and reach the show at that frame's input.
class TypingWindow : public MachineHost {
  public:
    explicit TypingWindow(WindowHost& window) : window_(window) {}
    std::function<void(int64_t frame)> type;
    std::vector<uint64_t> hashes;

    void onAudio(std::span<const int16_t> samples) override { window_.onAudio(samples); }
    void onRetrace(const FrameView& frame) override {
        window_.onRetrace(frame);
        if (frame.time < secondsToTicks(kUntilSeconds)) hashes.push_back(frameHash(frame));
        if (type) type(frame.number);
    }
    bool pollInput(Ticks now, KeyboardController& keyboard) override {
        return window_.pollInput(now, keyboard);
    }

  private:
    WindowHost& window_;
};

class Hashes : public Output {
  public:
    std::vector<uint64_t> hashes;
    void onFrame(const FrameView& frame) override {
        if (frame.number > 0) hashes.push_back(frameHash(frame));
    }
    void finish(Ticks) override {}
};

TEST(WindowReplay, ASavedWindowSessionReplaysHeadlessToTheSameFrames) {
    test_machine::chooseWindowDisplay();
    ScratchFolder folder;
    const fs::path shots = folder / "shots";
    fs::create_directories(shots);

    WindowOptions options;
    options.size = PixelSize{640, 480};
    options.until = secondsToTicks(kUntilSeconds);
    // Through the first four scenes to the end scroller (from about 5.1 s).
    options.keys = parseKeyList("space@1,space@2,space@3,space@4+0.5,space@5");
    options.screenshotFolder = shots.string();
#if defined(__SANITIZE_ADDRESS__)
    // The graphics libraries SDL loads for the window keep some memory to the end and are
    // unloaded before the leak check, so the window's part is checked for memory errors only.
    std::optional<__lsan::ScopedDisabler> systemLibraries(std::in_place);
#endif
    std::optional<WindowHost> window;
    try {
        window.emplace(options);
    } catch (const NoDisplay& error) {
        GM_SKIP_OR_FAIL(test_machine::noDisplay(error.what()));
    }
    TypingWindow host(*window);
    host.type = [&](int64_t frame) {
        if (frame == 200) pushKey(SDL_SCANCODE_X, true); // held across the plasma's end
        if (frame == 230) pushKey(SDL_SCANCODE_X, false);
        if (frame == 250) { // a screenshot, and one into a folder that is gone
            pushKey(SDL_SCANCODE_F5, true, KMOD_LCTRL);
            pushKey(SDL_SCANCODE_F5, false);
        }
        if (frame == 260) {
            // What the window shows, 4:3 and at least 1280 x 960: the PNG header's size.
            std::ifstream png(shots / "gravel-moon-0001.png", std::ios::binary);
            uint8_t header[24] = {};
            png.read(reinterpret_cast<char*>(header), sizeof header);
            const auto bigEndian = [&header](int at) {
                return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3];
            };
            EXPECT_EQ(bigEndian(16), 1280);
            EXPECT_EQ(bigEndian(20), 960);
            fs::remove_all(shots);
            pushKey(SDL_SCANCODE_F5, true, KMOD_LCTRL);
            pushKey(SDL_SCANCODE_F5, false);
        }
        if (frame == 420) { // 6 s, in the end scroller: a tap shorter than one of its reads
            pushKey(SDL_SCANCODE_SPACE, true);
            pushKey(SDL_SCANCODE_SPACE, false);
        }
    };
    Machine machine(host);
    window->startRun(machine.board());
    ShowEvents events;
    Demo demo(machine, events);
    testing::internal::CaptureStderr();
    EXPECT_EQ(demo.run(), 0);
    window->finish();
    const std::string messages = testing::internal::GetCapturedStderr();
    const std::string list = window->keyList();
    window.reset();
#if defined(__SANITIZE_ADDRESS__)
    systemLibraries.reset();
#endif

    EXPECT_EQ(machine.board().vga().mode, VideoMode::Text80x25) << "the typed tap ended the show";
    EXPECT_LT(host.hashes.size(), 440u);
    EXPECT_NE(messages.find("cannot save a screenshot in " + shots.string()), std::string::npos) << messages;
    EXPECT_EQ(std::count(messages.begin(), messages.end(), '\n'), 1) << messages;

    HeadlessHost replay({.until = options.until, .script = parseKeyList(list)});
    Hashes replayed;
    replay.addOutput(replayed);
    Machine replayMachine(replay);
    Demo replayDemo(replayMachine, events);
    replay.start(replayMachine.board());
    EXPECT_EQ(replayDemo.run(), 0);
    ASSERT_EQ(replayed.hashes.size(), host.hashes.size()) << list;
    for (size_t i = 0; i < host.hashes.size(); ++i)
        ASSERT_EQ(replayed.hashes[i], host.hashes[i]) << "frame " << i + 1 << " differs; the list:\n" << list;
}

} // namespace
} // namespace gm
