/*
 * Checks the two ways a window key is used: as a PC set 1 scan code for the emulated keyboard, and
 * as a command for the player. Tables of single keys pin chosen results, while loops over the
 * whole SDL scancode range check what must hold for the full mapping: codes are unique, and each
 * has a name that reads back to it. The last test follows a code on into the keyboard controller
 * and reads the resulting bytes.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "host/window/sdl_keys.h"
#include "tests/support/case_name.h"

namespace gm {
namespace {

struct KeyCase {
    const char* name;
    SDL_Scancode sdl;
    ScanCode set1;
};

class SdlKeys : public testing::TestWithParam<KeyCase> {};

TEST_P(SdlKeys, MapToTheirSet1Codes) {
    const std::optional<ScanCode> code = set1ScanCode(GetParam().sdl);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, GetParam().set1);
}

// The second half of a code is the extended flag, which alone tells some keys apart: Return and
// the keypad's Enter are both 0x1C, and only the latter is extended. The arrows and Delete are
// extended too, unlike the keypad keys that share their make codes.
INSTANTIATE_TEST_SUITE_P(Keys, SdlKeys,
                         testing::Values(KeyCase{"Space", SDL_SCANCODE_SPACE, {0x39, false}},
                                         KeyCase{"Escape", SDL_SCANCODE_ESCAPE, {0x01, false}},
                                         KeyCase{"A", SDL_SCANCODE_A, {0x1E, false}},
                                         KeyCase{"Z", SDL_SCANCODE_Z, {0x2C, false}},
                                         KeyCase{"Digit0", SDL_SCANCODE_0, {0x0B, false}},
                                         KeyCase{"Return", SDL_SCANCODE_RETURN, {0x1C, false}},
                                         KeyCase{"F11", SDL_SCANCODE_F11, {0x57, false}},
                                         KeyCase{"Keypad7", SDL_SCANCODE_KP_7, {0x47, false}},
                                         KeyCase{"KeypadEnter", SDL_SCANCODE_KP_ENTER, {0x1C, true}},
                                         KeyCase{"RightCtrl", SDL_SCANCODE_RCTRL, {0x1D, true}},
                                         KeyCase{"RightAlt", SDL_SCANCODE_RALT, {0x38, true}},
                                         KeyCase{"Up", SDL_SCANCODE_UP, {0x48, true}},
                                         KeyCase{"Delete", SDL_SCANCODE_DELETE, {0x53, true}}),
                         CaseName());

TEST(SdlKeysTable, NoTwoKeysShareACodeAndNamesAgree) {
    std::set<std::pair<uint8_t, bool>> seen;
    for (int sdl = 0; sdl < SDL_NUM_SCANCODES; ++sdl) {
        const std::optional<ScanCode> code = set1ScanCode(static_cast<SDL_Scancode>(sdl));
        if (!code) continue;
        // Set 1 marks a release by setting bit 7 of the make code, so a make code of 0x80 or more
        // would read as a release.
        EXPECT_LT(code->make, 0x80) << "scancode " << sdl;
        // The flag is part of the set's key, so 0x1C plain and 0x1C extended count as two codes;
        // insert reports false only when both halves repeat.
        EXPECT_TRUE(seen.insert({code->make, code->extended}).second)
            << "scancode " << sdl << " repeats a code";
    }
    // Keys without a code are skipped above, so an empty mapping would pass the loop; this lower
    // bound rules that out.
    EXPECT_GE(seen.size(), 100u);
    // The key list's names reach the same codes as the window's keys.
    EXPECT_EQ(scanCodeNamed("space"), set1ScanCode(SDL_SCANCODE_SPACE));
    EXPECT_EQ(scanCodeNamed("x"), set1ScanCode(SDL_SCANCODE_X));
    EXPECT_EQ(scanCodeNamed("m"), set1ScanCode(SDL_SCANCODE_M));
    EXPECT_EQ(scanCodeNamed("9"), set1ScanCode(SDL_SCANCODE_9));
    EXPECT_EQ(scanCodeNamed("pagedown"), set1ScanCode(SDL_SCANCODE_PAGEDOWN));
    EXPECT_EQ(scanCodeNamed("f12"), set1ScanCode(SDL_SCANCODE_F12));
}

// A row with no move and the default kind means that the player must not claim the key. A row for
// a command other than a move therefore has to set kind, or the test would expect no result at
// all.
struct PlayerKeyCase {
    const char* name;
    SDL_Scancode sdl;
    std::optional<Move> move; // for a move
    WindowKey::Kind kind = WindowKey::Kind::Move;
    double value = 0;
    bool repeats = false;
};

class SdlPlayerKeys : public testing::TestWithParam<PlayerKeyCase> {};

// The player's keys are the window's own; the show's (Space), fullscreen and Esc are not.
TEST_P(SdlPlayerKeys, AreThePlayersOrNot) {
    const PlayerKeyCase& c = GetParam();
    const std::optional<WindowKey> key = playerKey(c.sdl);
    const bool isKey = c.move.has_value() || c.kind != WindowKey::Kind::Move;
    ASSERT_EQ(key.has_value(), isKey);
    // The assertion above has already settled that no key was expected here, so there is nothing
    // left to compare.
    if (!key) return;
    EXPECT_EQ(key->kind, c.kind);
    // The move is compared only for rows that name one; for mute, volume and view its content is
    // left open.
    if (c.move) {
        EXPECT_EQ(key->move, *c.move);
    }
    EXPECT_EQ(key->value, c.value);
    EXPECT_EQ(key->repeats, c.repeats);
}

using K = WindowKey::Kind;
// Value carries the digit for the Tenths keys, so 9 gives 9, and is 0 for the others. Stepping and
// volume keys are expected to repeat, whereas toggles such as K, M and V, and jumps to a fixed
// place, are not. Keypad 4 stays unclaimed although it shares its make code with Left.
INSTANTIATE_TEST_SUITE_P(
    Keys, SdlPlayerKeys,
    testing::Values(PlayerKeyCase{"K", SDL_SCANCODE_K, Move::PlayOrPause},
                    PlayerKeyCase{"Pause", SDL_SCANCODE_PAUSE, Move::PlayOrPause},
                    PlayerKeyCase{"Left", SDL_SCANCODE_LEFT, Move::Back, K::Move, 0, true},
                    PlayerKeyCase{"Right", SDL_SCANCODE_RIGHT, Move::Ahead, K::Move, 0, true},
                    PlayerKeyCase{"Home", SDL_SCANCODE_HOME, Move::ToStart},
                    PlayerKeyCase{"Period", SDL_SCANCODE_PERIOD, Move::FrameOn, K::Move, 0, true},
                    PlayerKeyCase{"Comma", SDL_SCANCODE_COMMA, Move::FrameBack, K::Move, 0, true},
                    PlayerKeyCase{"PageDown", SDL_SCANCODE_PAGEDOWN, Move::NextScene},
                    PlayerKeyCase{"PageUp", SDL_SCANCODE_PAGEUP, Move::ThisScene},
                    PlayerKeyCase{"Digit0", SDL_SCANCODE_0, Move::Tenths, K::Move, 0},
                    PlayerKeyCase{"Digit1", SDL_SCANCODE_1, Move::Tenths, K::Move, 1},
                    PlayerKeyCase{"Digit9", SDL_SCANCODE_9, Move::Tenths, K::Move, 9},
                    PlayerKeyCase{"M", SDL_SCANCODE_M, std::nullopt, K::Mute},
                    PlayerKeyCase{"Up", SDL_SCANCODE_UP, std::nullopt, K::Louder, 0, true},
                    PlayerKeyCase{"Down", SDL_SCANCODE_DOWN, std::nullopt, K::Quieter, 0, true},
                    PlayerKeyCase{"V", SDL_SCANCODE_V, std::nullopt, K::View},
                    PlayerKeyCase{"Space", SDL_SCANCODE_SPACE, std::nullopt},
                    PlayerKeyCase{"F", SDL_SCANCODE_F, std::nullopt},
                    PlayerKeyCase{"F11", SDL_SCANCODE_F11, std::nullopt},
                    PlayerKeyCase{"Escape", SDL_SCANCODE_ESCAPE, std::nullopt},
                    PlayerKeyCase{"Keypad4", SDL_SCANCODE_KP_4, std::nullopt}),
    CaseName());

// A saved key list names every key the window passes on, and the name reads back to its code.
TEST(SdlKeysTable, EveryWindowKeyHasANameInKeyLists) {
    for (int sdl = 0; sdl < SDL_NUM_SCANCODES; ++sdl) {
        const std::optional<ScanCode> code = set1ScanCode(static_cast<SDL_Scancode>(sdl));
        if (!code) continue;
        const std::optional<std::string_view> name = scanCodeName(*code);
        ASSERT_TRUE(name.has_value()) << "scancode " << sdl;
        // The round trip also catches two keys sharing a name: if Return and the keypad's Enter
        // were called the same, one of them would read back with the wrong extended flag.
        EXPECT_EQ(scanCodeNamed(*name), code) << *name;
    }
}

TEST(SdlKeysTable, ExtendedKeysLeaveTheirMakeAndBreakCodesInTheLatch) {
    KeyboardController keyboard;
    // The press is read before the release is sent, because the latch then holds the later byte.
    // Left has make code 0x4B, and its release is 0x4B + 0x80 = 0xCB; the byte read is the key's
    // own code, not an extended prefix.
    sendKey(keyboard, *set1ScanCode(SDL_SCANCODE_LEFT), true);
    EXPECT_EQ(*keyboard.in(kKeyboardData), 0x4B);
    sendKey(keyboard, *set1ScanCode(SDL_SCANCODE_LEFT), false);
    EXPECT_EQ(*keyboard.in(kKeyboardData), 0xCB);
}

} // namespace
} // namespace gm
