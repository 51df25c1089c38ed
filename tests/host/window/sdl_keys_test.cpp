/*
 * Follows a key from SDL's scancode to a set-1 code and on to what the player does with it. Some
 * tests check the mapping itself, by sample rows and by a sweep over the whole scancode range;
 * others feed the mapped code to the input table, to the key names and to the emulated keyboard.
 * The code is a pair of make byte and extended flag, and both halves are needed to tell keys
 * apart.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "host/player/input_table.h"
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

// Return and the keypad's Enter share make byte 0x1C and differ only in the extended flag, so a
// mapping that dropped the flag would merge them.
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
        // Set 1 marks a release by setting bit 7 of the make byte, so a make code of 0x80 or more
        // could not be told from a break code.
        EXPECT_LT(code->make, 0x80) << "scancode " << sdl;
        // insert() reports false in second when the pair is already there, which means two SDL
        // keys would reach the show as the same key.
        EXPECT_TRUE(seen.insert({code->make, code->extended}).second)
            << "scancode " << sdl << " repeats a code";
    }
    // Unmapped scancodes are skipped above, so a table that had lost most of its entries would
    // still pass the loop; this lower bound catches that.
    EXPECT_GE(seen.size(), 100u);
    // The key list's names reach the same codes as the window's keys.
    EXPECT_EQ(scanCodeNamed("space"), set1ScanCode(SDL_SCANCODE_SPACE));
    EXPECT_EQ(scanCodeNamed("x"), set1ScanCode(SDL_SCANCODE_X));
    EXPECT_EQ(scanCodeNamed("m"), set1ScanCode(SDL_SCANCODE_M));
    EXPECT_EQ(scanCodeNamed("9"), set1ScanCode(SDL_SCANCODE_9));
    EXPECT_EQ(scanCodeNamed("pagedown"), set1ScanCode(SDL_SCANCODE_PAGEDOWN));
    EXPECT_EQ(scanCodeNamed("f12"), set1ScanCode(SDL_SCANCODE_F12));
}

// The window's keys as a viewer presses them: SDL's scancode to the set-1 code, then the input
// table for the window. The viewer's keys act; every other key is the show's.
struct WindowKeyCase {
    const char* name;
    SDL_Scancode sdl;
    HeldModifiers held;
    std::optional<InputAction> action; // none: the show's key
    // The move and its value are compared only when the action is Move. Rows with another action
    // that need repeats give PlayOrPause and 0 just to reach the last field.
    Move move = Move::PlayOrPause;
    double value = 0;
    bool repeats = false;
};

class WindowKeys : public testing::TestWithParam<WindowKeyCase> {};

TEST_P(WindowKeys, AreTheViewersOrTheShows) {
    const WindowKeyCase& c = GetParam();
    const std::optional<ScanCode> code = set1ScanCode(c.sdl);
    ASSERT_TRUE(code.has_value());
    // The last two arguments are whether the key is down and whether this is a repeat. The body
    // asks about a first press, a repeat and a release, since each can get a different decision
    // for the same key.
    const InputDecision pressed = inputFor(InputHost::Window, *code, c.held, true, false);
    // A row without an action ends in this branch: the code below dereferences c.action, which is
    // empty here.
    if (!c.action) {
        EXPECT_EQ(pressed.kind, InputDecision::Kind::Show);
        EXPECT_EQ(inputFor(InputHost::Window, *code, c.held, false, false).kind, InputDecision::Kind::Show)
            << "its release too";
        EXPECT_EQ(inputFor(InputHost::Window, *code, c.held, true, true).kind, InputDecision::Kind::Nothing)
            << "the emulated keyboard has no typematic repeat";
        return;
    }
    // This has to be an ASSERT, because the lines after it read pressed.key, and the test must
    // stop if the decision is not to act.
    ASSERT_EQ(pressed.kind, InputDecision::Kind::Act);
    EXPECT_EQ(pressed.key->action, *c.action);
    if (*c.action == InputAction::Move) {
        EXPECT_EQ(pressed.key->move, c.move);
        EXPECT_EQ(pressed.key->value, c.value);
    }
    EXPECT_EQ(pressed.key->repeats, c.repeats);
    // A held key acts again only if its row says so: Left goes on seeking, while M held down must
    // not flip the mute over and over.
    const InputDecision repeated = inputFor(InputHost::Window, *code, c.held, true, true);
    EXPECT_EQ(repeated.kind, c.repeats ? InputDecision::Kind::Act : InputDecision::Kind::Nothing);
    EXPECT_EQ(inputFor(InputHost::Window, *code, c.held, false, false).kind, InputDecision::Kind::Nothing)
        << "a viewer's key acts on its press only";
}

constexpr HeldModifiers kNone{};
constexpr HeldModifiers kAlt{.alt = true};
constexpr HeldModifiers kCtrl{.ctrl = true};
constexpr HeldModifiers kShift{.shift = true};
using A = InputAction;
// Modifiers decide between viewer and show: Enter and F5 alone are the show's, but Alt+Enter and
// Ctrl+F5 are the viewer's. K works with or without Shift, while Ctrl+K goes to the show. Keypad 4
// has the same make byte as Left, 0x4B, without the extended flag, so its row fails if the input
// table looks at the make byte alone. A digit passes its own number as the value, so 9 asks for
// nine tenths.
INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeys,
    testing::Values(WindowKeyCase{"K", SDL_SCANCODE_K, kNone, A::Move, Move::PlayOrPause},
                    WindowKeyCase{"ShiftK", SDL_SCANCODE_K, kShift, A::Move, Move::PlayOrPause},
                    WindowKeyCase{"Pause", SDL_SCANCODE_PAUSE, kNone, A::Move, Move::PlayOrPause},
                    WindowKeyCase{"Left", SDL_SCANCODE_LEFT, kNone, A::Move, Move::Back, 0, true},
                    WindowKeyCase{"Right", SDL_SCANCODE_RIGHT, kNone, A::Move, Move::Ahead, 0, true},
                    WindowKeyCase{"Home", SDL_SCANCODE_HOME, kNone, A::Move, Move::ToStart},
                    WindowKeyCase{"Period", SDL_SCANCODE_PERIOD, kNone, A::Move, Move::FrameOn, 0, true},
                    WindowKeyCase{"Comma", SDL_SCANCODE_COMMA, kNone, A::Move, Move::FrameBack, 0, true},
                    WindowKeyCase{"PageDown", SDL_SCANCODE_PAGEDOWN, kNone, A::Move, Move::NextScene},
                    WindowKeyCase{"PageUp", SDL_SCANCODE_PAGEUP, kNone, A::Move, Move::ThisScene},
                    WindowKeyCase{"Digit0", SDL_SCANCODE_0, kNone, A::Move, Move::Tenths, 0},
                    WindowKeyCase{"Digit1", SDL_SCANCODE_1, kNone, A::Move, Move::Tenths, 1},
                    WindowKeyCase{"Digit9", SDL_SCANCODE_9, kNone, A::Move, Move::Tenths, 9},
                    WindowKeyCase{"M", SDL_SCANCODE_M, kNone, A::Mute},
                    WindowKeyCase{"Up", SDL_SCANCODE_UP, kNone, A::Louder, Move::PlayOrPause, 0, true},
                    WindowKeyCase{"Down", SDL_SCANCODE_DOWN, kNone, A::Quieter, Move::PlayOrPause, 0, true},
                    WindowKeyCase{"V", SDL_SCANCODE_V, kNone, A::MusicView},
                    WindowKeyCase{"F", SDL_SCANCODE_F, kNone, A::Fullscreen},
                    WindowKeyCase{"F11", SDL_SCANCODE_F11, kNone, A::Fullscreen},
                    WindowKeyCase{"AltEnter", SDL_SCANCODE_RETURN, kAlt, A::Fullscreen},
                    WindowKeyCase{"AltKeypadEnter", SDL_SCANCODE_KP_ENTER, kAlt, A::Fullscreen},
                    WindowKeyCase{"CtrlF5", SDL_SCANCODE_F5, kCtrl, A::Screenshot},
                    WindowKeyCase{"Escape", SDL_SCANCODE_ESCAPE, kNone, A::Leave},
                    WindowKeyCase{"Space", SDL_SCANCODE_SPACE, kNone, std::nullopt},
                    WindowKeyCase{"Enter", SDL_SCANCODE_RETURN, kNone, std::nullopt},
                    WindowKeyCase{"F5", SDL_SCANCODE_F5, kNone, std::nullopt},
                    WindowKeyCase{"CtrlK", SDL_SCANCODE_K, kCtrl, std::nullopt},
                    WindowKeyCase{"S", SDL_SCANCODE_S, kNone, std::nullopt},               // the page's share
                    WindowKeyCase{"ShiftSlash", SDL_SCANCODE_SLASH, kShift, std::nullopt}, // the page's help
                    WindowKeyCase{"Keypad4", SDL_SCANCODE_KP_4, kNone, std::nullopt}),
    CaseName());

// A saved key list names every key the window passes on, and the name reads back to its code.
TEST(SdlKeysTable, EveryWindowKeyHasANameInKeyLists) {
    for (int sdl = 0; sdl < SDL_NUM_SCANCODES; ++sdl) {
        const std::optional<ScanCode> code = set1ScanCode(static_cast<SDL_Scancode>(sdl));
        if (!code) continue;
        const std::optional<std::string_view> name = scanCodeName(*code);
        ASSERT_TRUE(name.has_value()) << "scancode " << sdl;
        // Both sides are optionals, so a name that the reader doesn't know gives an empty one and
        // fails against the code, which has a value here.
        EXPECT_EQ(scanCodeNamed(*name), code) << *name;
    }
}

// In set 1 an extended key sends the prefix 0xE0 before its code. The data port is read once after
// each event and must hold the code itself, not the prefix: 0x4B for the press, then 0x4B + 0x80 =
// 0xCB for the release.
TEST(SdlKeysTable, ExtendedKeysLeaveTheirMakeAndBreakCodesInTheLatch) {
    KeyboardController keyboard;
    sendKey(keyboard, *set1ScanCode(SDL_SCANCODE_LEFT), true);
    EXPECT_EQ(*keyboard.in(kKeyboardData), 0x4B);
    sendKey(keyboard, *set1ScanCode(SDL_SCANCODE_LEFT), false);
    EXPECT_EQ(*keyboard.in(kKeyboardData), 0xCB);
}

} // namespace
} // namespace gm
