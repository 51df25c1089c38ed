/*
 * Checks how a written list of key presses becomes timed events and how those events reach an
 * emulated keyboard. Two tables drive the parser: good lists must give exact presses in ticks, and
 * bad ones must throw a KeyListError whose text holds a given part. The later tests build a
 * KeySchedule from a parsed list, poll it at chosen times and look at the byte the keyboard then
 * shows. Polling and reading the port both move that byte on, so the order of the two matters
 * throughout.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/common/show_seconds.h"
#include "host/control/key_schedule.h"
#include "tests/support/case_name.h"

namespace gm {
namespace {

// The flag is true for a key whose code follows an E0 prefix. A release shows as the same code
// with the top bit set: 0x39 becomes 0xB9.
constexpr ScanCode kSpace{0x39, false};
constexpr ScanCode kX{0x2D, false};
constexpr ScanCode kUp{0x48, true};

struct GoodList {
    const char* name;
    std::string list;
    // Each press holds its key, its start and its end. The end is a moment, not a length, so
    // "12.5+3" expects 15.5.
    std::vector<KeyPress> expected;
};

class KeyListGood : public testing::TestWithParam<GoodList> {};

TEST_P(KeyListGood, Parses) { EXPECT_EQ(parseKeyList(GetParam().list), GetParam().expected); }

// With no hold given, a press lasts 0.1 s. In "1.5E+1+2e-1" the first plus belongs to the exponent
// and the second starts the hold: 15 s plus 0.2 s ends at 15.2. For "inf" the start is held to the
// latest show time and so is the end, which makes the two equal.
INSTANTIATE_TEST_SUITE_P(
    Lists, KeyListGood,
    testing::Values(
        GoodList{"OneTap", "space@12.5", {{kSpace, secondsToTicks(12.5), secondsToTicks(12.6)}}},
        GoodList{"OneHold", "space@12.5+3", {{kSpace, secondsToTicks(12.5), secondsToTicks(15.5)}}},
        GoodList{"LetterKey", "x@20", {{kX, secondsToTicks(20), secondsToTicks(20.1)}}},
        GoodList{"UpperCaseName", "SPACE@0", {{kSpace, 0, secondsToTicks(0.1)}}},
        GoodList{"LeadingPointAndHold", "up@.5+0.25", {{kUp, secondsToTicks(0.5), secondsToTicks(0.75)}}},
        // The times read as --until reads its number.
        GoodList{"Exponent", "space@1e1", {{kSpace, secondsToTicks(10), secondsToTicks(10.1)}}},
        GoodList{"ExponentWithSignAndHold",
                 "space@1.5E+1+2e-1",
                 {{kSpace, secondsToTicks(15), secondsToTicks(15.2)}}},
        GoodList{"NeverAfterTheLatestTime",
                 "space@inf",
                 {{kSpace, secondsToTicks(kLatestShowSeconds), secondsToTicks(kLatestShowSeconds)}}},
        GoodList{"SeveralWithSpaces",
                 " space@1 , esc@2,7@3, f1@4, enter@5",
                 {{kSpace, secondsToTicks(1), secondsToTicks(1.1)},
                  {kEscapeKey, secondsToTicks(2), secondsToTicks(2.1)},
                  {{0x08, false}, secondsToTicks(3), secondsToTicks(3.1)},
                  {{0x3B, false}, secondsToTicks(4), secondsToTicks(4.1)},
                  {{0x1C, false}, secondsToTicks(5), secondsToTicks(5.1)}}}),
    CaseName());

struct BadList {
    const char* name;
    std::string list;
    std::string messagePart;
};

class KeyListBad : public testing::TestWithParam<BadList> {};

TEST_P(KeyListBad, IsRefusedNamingTheEntry) {
    try {
        parseKeyList(GetParam().list);
        // Reached only if the parser returned normally. An exception of another type is not caught
        // below and also fails the test.
        FAIL() << "accepted " << GetParam().list;
    } catch (const KeyListError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().messagePart), std::string::npos) << error.what();
    }
}

// A hold must be above zero, so both 0 and -2 are refused. An exponent out of range is refused
// although "inf" is accepted in the good lists. In a longer list the message quotes the entry at
// fault, here the second.
INSTANTIATE_TEST_SUITE_P(Lists, KeyListBad,
                         testing::Values(BadList{"Empty", "", "empty"}, BadList{"NoTime", "space", "'space'"},
                                         BadList{"EmptyTime", "space@", "'space@'"},
                                         BadList{"NoKeyName", "@5", "no key name"},
                                         BadList{"UnknownKey", "spac@1", "unknown key 'spac'"},
                                         BadList{"NegativeTime", "space@-1", "'space@-1'"},
                                         BadList{"TimeNotANumber", "space@abc", "'space@abc'"},
                                         BadList{"TrailingLetter", "space@1x", "'space@1x'"},
                                         BadList{"NotANumber", "space@nan", "'space@nan'"},
                                         BadList{"HexadecimalNumber", "space@0x10", "'space@0x10'"},
                                         BadList{"ExponentOutOfRange", "space@1e999", "'space@1e999'"},
                                         BadList{"EmptyHold", "space@1+", "hold"},
                                         BadList{"ZeroHold", "space@1+0", "hold"},
                                         BadList{"NegativeHold", "space@1+-2", "hold"},
                                         BadList{"TwoPoints", "space@1..2", "'space@1..2'"},
                                         BadList{"EmptyEntryBetween", "space@1,,x@2", "empty entry"},
                                         BadList{"EmptyEntryAtTheEnd", "space@1,", "empty entry"},
                                         BadList{"SecondEntryBad", "x@1,spac@2", "'spac@2'"}),
                         CaseName());

// Polls the schedule at the given edges, the program reading the port after each as a scene
// does once a frame; gives each edge at which what it read changed, with its value.
std::vector<std::pair<Ticks, uint8_t>> deliverAt(KeySchedule& schedule, const std::vector<Ticks>& edges) {
    std::vector<std::pair<Ticks, uint8_t>> changes;
    KeyboardController keyboard;
    // Starting from 0 means that reads before the first event, which give 0, are not reported as
    // changes.
    uint8_t before = 0;
    for (Ticks edge : edges) {
        schedule.deliverDue(edge, keyboard);
        const uint8_t read = *keyboard.in(kKeyboardData);
        if (read != before) changes.emplace_back(edge, read);
        before = read;
    }
    return changes;
}

// The latch after a poll at `edge`, read by the program as a scene does once a frame.
uint8_t readAfter(KeySchedule& schedule, Ticks edge, KeyboardController& keyboard) {
    // The caller owns the keyboard, so its latch and anything still waiting carry over from one
    // call to the next.
    schedule.deliverDue(edge, keyboard);
    return *keyboard.in(kKeyboardData);
}

TEST(KeySchedule, DeliversMakeThenBreakAtTheFirstEdgeAtOrAfterEachTime) {
    KeySchedule schedule(parseKeyList("space@1+0.5"));
    const Ticks second = secondsToTicks(1);
    // One tick early must show nothing. The release is due at 1.5 s but is first polled 7 ticks
    // later, so it is reported at that later edge.
    const std::vector<Ticks> edges{second - 1, second, second + 1, secondsToTicks(1.5) - 1,
                                   secondsToTicks(1.5) + 7};
    const auto received = deliverAt(schedule, edges);
    // Stops the test here on a wrong count, since the lines below index both elements.
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], std::make_pair(second, uint8_t{0x39}));
    EXPECT_EQ(received[1], std::make_pair(secondsToTicks(1.5) + 7, uint8_t{0xB9}));
}

TEST(KeySchedule, ExtendedKeysEndWithTheirCodeAfterTheE0Prefix) {
    KeySchedule schedule(parseKeyList("up@0+1"));
    KeyboardController keyboard;
    // A single read after the poll already gives 0x48, not the prefix.
    EXPECT_EQ(readAfter(schedule, 0, keyboard), 0x48);
    EXPECT_EQ(readAfter(schedule, secondsToTicks(1), keyboard), 0xC8);
}

TEST(KeySchedule, AReleaseDueWithItsPressWaitsForTheProgramsRead) {
    // Both the press and its release lie before the first poll: the program still sees the press.
    KeySchedule schedule(parseKeyList("space@0.01+0.01"));
    KeyboardController keyboard;
    schedule.deliverDue(secondsToTicks(0.5), keyboard);
    // Looks at the latch directly, not through the port, so it does not count as the program's
    // read and the release keeps waiting.
    EXPECT_EQ(keyboard.data, 0x39);
    EXPECT_EQ(*keyboard.in(kKeyboardData), 0x39);
    // No second poll is needed: the read before it made way for the release.
    EXPECT_EQ(*keyboard.in(kKeyboardData), 0xB9);
}

TEST(KeySchedule, KeepsTimeOrderAcrossEntriesAndOverlappingHolds) {
    // Space held 1..4 s, x tapped at 2 s: the latch shows the last event, as on the real controller.
    KeySchedule schedule(parseKeyList("x@2,space@1+3"));
    KeyboardController keyboard;
    // The x tap ends at 2.1 s with 0x2D plus the top bit, 0xAD. At 3 s nothing new is due, so 0xAD
    // stays although space is still held until 1 + 3 = 4 s.
    const std::vector<std::pair<double, uint8_t>> expected{
        {1.0, 0x39}, {2.0, 0x2D}, {2.1, 0xAD}, {3.0, 0xAD}, {4.0, 0xB9}};
    for (const auto& [seconds, latch] : expected)
        EXPECT_EQ(readAfter(schedule, secondsToTicks(seconds), keyboard), latch) << "at " << seconds << " s";
}

TEST(KeySchedule, AScriptedEscEndsTheShow) {
    KeySchedule schedule(parseKeyList("esc@2"));
    KeyboardController keyboard;
    schedule.deliverDue(secondsToTicks(1.9), keyboard);
    EXPECT_FALSE(schedule.escapePressed());
    schedule.deliverDue(secondsToTicks(2), keyboard);
    // The flag rises with the press at 2 s, without waiting for the release at 2.1 s, and the
    // key's code still reaches the keyboard.
    EXPECT_TRUE(schedule.escapePressed());
    EXPECT_EQ(keyboard.data, 0x01);
}

} // namespace
} // namespace gm
