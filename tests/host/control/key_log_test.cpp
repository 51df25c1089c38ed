#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/control/key_log.h"
#include "host/control/key_schedule.h"
#include "machine/board/vga.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

constexpr ScanCode kSpace{0x39, false};
constexpr ScanCode kX{0x2D, false};
constexpr ScanCode kUp{0x48, true};

Ticks edge(int64_t n) { return kGraphicsFrameTiming.ticksFor(n); }

TEST(KeyLog, WritesEachPressWithItsHoldAndEndsWithEsc) {
    KeyLog log;
    log.note(secondsToTicks(1), kSpace, true);
    log.note(secondsToTicks(2), kSpace, false);
    log.note(secondsToTicks(3), kX, true); // a tap inside one poll: a microsecond apart
    log.note(secondsToTicks(3), kX, false);
    log.note(secondsToTicks(3.5), kUp, true); // still held at the end
    log.frameShown(secondsToTicks(4));
    EXPECT_EQ(log.keyList(), "space@1+1,\nx@2.999999+0.000001,\nup@3.5+1.5,\nesc@4+1\n");
}

// Sought back to a moment: the events before it, a key held across it let go there, no Esc.
TEST(KeyLog, ItsListBeforeAMomentEndsThereWithHeldKeysLetGo) {
    KeyLog log;
    log.note(secondsToTicks(1), kSpace, true);
    log.note(secondsToTicks(2), kSpace, false);
    log.note(secondsToTicks(3), kX, true);    // held across 3.5
    log.note(secondsToTicks(3.5), kUp, true); // at the moment itself: after the part kept
    log.note(secondsToTicks(4), kX, false);
    log.frameShown(secondsToTicks(5));
    const struct {
        double seconds;
        const char* list;
    } cases[] = {{0.5, ""},
                 {1.5, "space@1+0.5"},
                 {2.5, "space@1+1"},
                 {3.5, "space@1+1,\nx@3+0.5"},
                 {4.5, "space@1+1,\nx@3+1,\nup@3.5+1"}};
    for (const auto& c : cases) EXPECT_EQ(log.keyListBefore(secondsToTicks(c.seconds)), c.list) << c.seconds;
}

// A replay of the list hands the keyboard every event at the edge it came at, in its order.
TEST(KeyLog, ItsListReplaysTheSameEventsAtTheSameEdges) {
    struct Noted {
        int64_t edge;
        ScanCode key;
        bool pressed;
    };
    const std::vector<Noted> events{
        {3, kSpace, true},      {3, kSpace, false},                  // a tap within one edge
        {10, kX, true},         {10, kSpace, true}, {10, kX, false}, // interleaved at one edge
        {11, kSpace, false},    {500, kUp, false},                   // a release without a press
        {900, kPauseKey, true}, {7000, kUp, true},                   // held past the end
    };
    const int64_t lastFrame = 8062;
    KeyLog original;
    size_t next = 0;
    for (int64_t n = 1; n <= lastFrame; ++n) {
        original.frameShown(edge(n));
        for (; next < events.size() && events[next].edge == n; ++next)
            original.note(edge(n), events[next].key, events[next].pressed);
    }
    const std::string list = original.keyList();

    KeySchedule replay(parseKeyList(list));
    KeyLog replayed;
    KeyboardController keyboard;
    for (int64_t n = 1; n <= lastFrame && !replay.escapePressed(); ++n) {
        replayed.frameShown(edge(n));
        replay.deliverDue(edge(n), keyboard, &replayed);
    }
    EXPECT_TRUE(replay.escapePressed()) << "the replay stops at the last frame";
    // The replay skips only the release without a press, which left no mark on the show.
    const std::string expected = [&] {
        KeyLog kept;
        size_t i = 0;
        for (int64_t n = 1; n <= lastFrame; ++n) {
            kept.frameShown(edge(n));
            for (; i < events.size() && events[i].edge == n; ++i)
                if (!(events[i].key == kUp && !events[i].pressed))
                    kept.note(edge(n), events[i].key, events[i].pressed);
        }
        return kept.keyList();
    }();
    EXPECT_EQ(list, expected);
    EXPECT_EQ(replayed.keyList(), list);
}

std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(KeyListFile, IsWrittenWholeUnderItsNameAndLeavesNothingElse) {
    ScratchFolder folder;
    const std::filesystem::path target = folder / "keys.txt";
    {
        KeyListFile file(target.string());
        EXPECT_FALSE(std::filesystem::exists(target)) << "nothing under the name before it is whole";
        file.save("space@1+0.1,\nesc@2+1\n");
    }
    EXPECT_EQ(contentsOf(target), "space@1+0.1,\nesc@2+1\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    { KeyListFile unsaved((folder / "other.txt").string()); }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1)
        << "a run that ends before saving leaves no file";
}

TEST(KeyListFile, ATargetThatCannotBeWrittenIsNamedWithTheReason) {
    ScratchFolder folder;
    struct Case {
        std::string path;
        std::string reason;
    };
    const Case cases[] = {{(folder / "missing" / "keys.txt").string(), "No such file or directory"},
                          {folder.path().string(), "it is a folder"}};
    for (const Case& c : cases) {
        try {
            KeyListFile file(c.path);
            ADD_FAILURE() << "accepted " << c.path;
        } catch (const KeyLogError& error) {
            EXPECT_EQ(std::string(error.what()), "--save-keys: cannot write '" + c.path + "': " + c.reason);
        }
    }
}

} // namespace
} // namespace gm
