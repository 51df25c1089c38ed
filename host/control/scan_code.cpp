/*
 * Translates key names to scan codes and back, both ways from the same two tables. A name of one
 * letter or digit is worked out from its place in a keyboard row, and longer names are looked up
 * in a list searched from the top. What scanCodeName returns, scanCodeNamed reads back as the same
 * key, which lets a saved key list be replayed. A name or code in neither table gives nothing, and
 * the caller decides what that means.
 */
#include "host/control/scan_code.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace gm {

namespace {

struct NamedKey {
    std::string_view name;
    ScanCode code;
};

// Letters and digits are found by their position on the keyboard rows below.
constexpr std::string_view kDigitRow = "1234567890";
// The row starts with '1', so '1' is 0x02, '5' at index 4 is 0x06, and '0', last at index 9, is
// 0x0B.
constexpr uint8_t kDigitRowFirst = 0x02;

// The order matters where two names share a code: scanCodeName gives the first, so "esc", "enter",
// "ctrl", "shift" and "alt" are the ones written, and their doubles are only read. The flag is
// part of the code: 0x48 is "kp8" without it and "up" with it. Names must be in lower case here,
// because scanCodeNamed lowers what it is given before it compares.
constexpr std::array kNamedKeys{
    NamedKey{"esc", {0x01, false}},         NamedKey{"escape", {0x01, false}},
    NamedKey{"minus", {0x0C, false}},       NamedKey{"equals", {0x0D, false}},
    NamedKey{"backspace", {0x0E, false}},   NamedKey{"tab", {0x0F, false}},
    NamedKey{"leftbracket", {0x1A, false}}, NamedKey{"rightbracket", {0x1B, false}},
    NamedKey{"enter", {0x1C, false}},       NamedKey{"return", {0x1C, false}},
    NamedKey{"ctrl", {0x1D, false}},        NamedKey{"lctrl", {0x1D, false}},
    NamedKey{"semicolon", {0x27, false}},   NamedKey{"apostrophe", {0x28, false}},
    NamedKey{"grave", {0x29, false}},       NamedKey{"shift", {0x2A, false}},
    NamedKey{"lshift", {0x2A, false}},      NamedKey{"backslash", {0x2B, false}},
    NamedKey{"comma", {0x33, false}},       NamedKey{"period", {0x34, false}},
    NamedKey{"slash", {0x35, false}},       NamedKey{"rshift", {0x36, false}},
    NamedKey{"alt", {0x38, false}},         NamedKey{"lalt", {0x38, false}},
    NamedKey{"space", {0x39, false}},       NamedKey{"capslock", {0x3A, false}},
    NamedKey{"f1", {0x3B, false}},          NamedKey{"f2", {0x3C, false}},
    NamedKey{"f3", {0x3D, false}},          NamedKey{"f4", {0x3E, false}},
    NamedKey{"f5", {0x3F, false}},          NamedKey{"f6", {0x40, false}},
    NamedKey{"f7", {0x41, false}},          NamedKey{"f8", {0x42, false}},
    NamedKey{"f9", {0x43, false}},          NamedKey{"f10", {0x44, false}},
    NamedKey{"f11", {0x57, false}},         NamedKey{"f12", {0x58, false}},
    NamedKey{"rctrl", {0x1D, true}},        NamedKey{"ralt", {0x38, true}},
    NamedKey{"home", {0x47, true}},         NamedKey{"up", {0x48, true}},
    NamedKey{"pageup", {0x49, true}},       NamedKey{"left", {0x4B, true}},
    NamedKey{"right", {0x4D, true}},        NamedKey{"end", {0x4F, true}},
    NamedKey{"down", {0x50, true}},         NamedKey{"pagedown", {0x51, true}},
    NamedKey{"insert", {0x52, true}},       NamedKey{"delete", {0x53, true}},
    NamedKey{"kpmultiply", {0x37, false}},  NamedKey{"numlock", {0x45, false}},
    NamedKey{"scrolllock", {0x46, false}},  NamedKey{"kp7", {0x47, false}},
    NamedKey{"kp8", {0x48, false}},         NamedKey{"kp9", {0x49, false}},
    NamedKey{"kpminus", {0x4A, false}},     NamedKey{"kp4", {0x4B, false}},
    NamedKey{"kp5", {0x4C, false}},         NamedKey{"kp6", {0x4D, false}},
    NamedKey{"kpplus", {0x4E, false}},      NamedKey{"kp1", {0x4F, false}},
    NamedKey{"kp2", {0x50, false}},         NamedKey{"kp3", {0x51, false}},
    NamedKey{"kp0", {0x52, false}},         NamedKey{"kpperiod", {0x53, false}},
    NamedKey{"sysreq", {0x54, false}},      NamedKey{"nonusbackslash", {0x56, false}},
    NamedKey{"kpenter", {0x1C, true}},      NamedKey{"kpdivide", {0x35, true}},
    NamedKey{"printscreen", {0x37, true}},  NamedKey{"lwin", {0x5B, true}},
    NamedKey{"rwin", {0x5C, true}},         NamedKey{"menu", {0x5D, true}},
    NamedKey{"pause", kPauseKey},
};

// The one-letter names: digits and letters by their place on the keyboard rows.
constexpr std::array<std::pair<std::string_view, uint8_t>, 4> kCharacterRows{{
    {kDigitRow, kDigitRowFirst},
    {"qwertyuiop", 0x10},
    {"asdfghjkl", 0x1E},
    {"zxcvbnm", 0x2C},
}};

} // namespace

std::optional<ScanCode> scanCodeNamed(std::string_view name) {
    std::string lower(name);
    // The character is taken as unsigned because tolower is undefined for negative values other
    // than EOF, which a plain char beyond ASCII can be.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "D" becomes "d", index 2 in the row that starts at 0x1E, and so 0x20. The length check keeps
    // "f1" from being taken for the letter f. A single character in no row goes on to the list,
    // which has no name that short, and ends as nothing.
    if (lower.size() == 1)
        for (const auto& [row, first] : kCharacterRows)
            if (const size_t at = row.find(lower[0]); at != std::string_view::npos)
                return ScanCode{static_cast<uint8_t>(first + at), false};
    for (const NamedKey& key : kNamedKeys)
        if (key.name == lower) return key.code;
    return std::nullopt;
}

std::optional<std::string_view> scanCodeName(ScanCode key) {
    // Extended codes skip the rows, as a letter or digit never has the flag. The rows leave gaps
    // for other keys: 0x20 lies in 0x1E to 0x26 and gives "d", while 0x1C lies past the end of the
    // row at 0x10 to 0x19 and is found below as "enter". The view returned is into a string
    // literal, so it stays valid.
    if (!key.extended)
        for (const auto& [row, first] : kCharacterRows)
            if (key.make >= first && key.make < first + row.size()) return row.substr(key.make - first, 1);
    // The whole code is compared, flag included, so an extended 0x1C is "kpenter" and not "enter".
    for (const NamedKey& named : kNamedKeys)
        if (named.code == key) return named.name;
    // KeyLog::listOf relies on this empty answer to leave out a key that a list could not name.
    return std::nullopt;
}

} // namespace gm
