#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/board/keyboard.h"
#include "tests/support/case_name.h"

namespace gm {
namespace {

using KeyEvent = KeyboardController::KeyEvent;

constexpr KeyEvent kSpaceDown{{0x39}, 1};
constexpr KeyEvent kSpaceUp{{0xB9}, 1};
constexpr KeyEvent kXDown{{0x2D}, 1};
constexpr KeyEvent kXUp{{0xAD}, 1};
constexpr KeyEvent kUpDown{{0xE0, 0x48}, 2};
constexpr KeyEvent kUpUp{{0xE0, 0xC8}, 2};
constexpr KeyEvent kPause{{0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, 6};

// One step of a case: a key event from the keyboard, or a read of the port with what it gives.
struct Step {
    bool read = false;
    KeyEvent event{};
    uint8_t expected = 0;
};
Step key(KeyEvent event) { return Step{false, event, 0}; }
Step read(uint8_t expected) { return Step{true, {}, expected}; }

struct LatchCase {
    const char* name;
    std::vector<Step> steps;
};

class KeyboardLatch : public testing::TestWithParam<LatchCase> {};

TEST_P(KeyboardLatch, EveryPressIsReadOnceAndTheOrderKept) {
    KeyboardController keyboard;
    int index = 0;
    for (const Step& step : GetParam().steps) {
        ++index;
        if (step.read)
            EXPECT_EQ(*keyboard.in(kKeyboardData), step.expected) << "step " << index;
        else
            keyboard.receive(step.event);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardLatch,
    testing::Values(
        LatchCase{"TapBetweenTwoReads", {read(0), key(kSpaceDown), key(kSpaceUp), read(0x39), read(0xB9)}},
        LatchCase{"ReleaseAfterAReadGoesStraightIn",
                  {key(kSpaceDown), read(0x39), read(0x39), key(kSpaceUp), read(0xB9)}},
        LatchCase{
            "TwoTapsBetweenReadsAreReadInTurn",
            {key(kSpaceDown), key(kSpaceUp), key(kXDown), key(kXUp), read(0x39), read(0x2D), read(0xAD)}},
        // The port holds the last code sent: a held bar reads as released once another key moves.
        LatchCase{"AnotherKeyHidesAHeldBar", {key(kSpaceDown), read(0x39), key(kXDown), read(0x2D)}},
        LatchCase{"APressBehindAHeldReleaseWaitsItsTurn",
                  {key(kSpaceDown), key(kSpaceUp), key(kXDown), read(0x39), read(0x2D)}},
        LatchCase{"ExtendedReleaseWaitsWithItsPrefix",
                  {key(kUpDown), key(kUpUp), read(0x48), read(0xC8), read(0xC8)}},
        LatchCase{"AReleaseWithoutAPressIsNotHeld", {key(kSpaceUp), read(0xB9)}},
        LatchCase{"PauseHasNoReleaseToHold", {key(kPause), read(0xC5)}},
        LatchCase{"AHeldBarStaysHeld", {key(kSpaceDown), read(0x39), read(0x39), read(0x39)}}),
    CaseName());

TEST(KeyboardLatch, ABufferFullOfHeldEventsLetsTheOldestGo) {
    KeyboardController keyboard;
    keyboard.receive(kSpaceDown);
    keyboard.receive(kSpaceUp); // held: the first of the buffer
    for (size_t i = 1; i < KeyboardController::kHeldEvents; ++i) keyboard.receive(kXDown);
    EXPECT_EQ(keyboard.data, 0x39);
    keyboard.receive(kXUp); // one more than it holds: the release goes out unread
    EXPECT_EQ(keyboard.data, 0xB9);
    EXPECT_EQ(*keyboard.in(kKeyboardData), 0xB9);
    EXPECT_EQ(keyboard.data, 0x2D);
}

} // namespace
} // namespace gm
