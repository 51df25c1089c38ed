/*
 * Two constant tables, the bindings and the help's rows, and the functions that answer from them.
 * inputFor looks a key event up among the bindings and says whether it acts, goes to the show or
 * does nothing. windowKeysHelp and keyTableMarkdown write out the help's rows without looking at
 * the bindings. The tables meet only in each binding's row number, so giving a key another job
 * means changing both its binding and its row.
 */
#include "host/player/input_table.h"

#include <array>

namespace gm {

namespace {

// The flag tells apart two keys that share a make code: 0x1C is bound once plain and once
// extended, both for Alt+Enter.
constexpr ScanCode plain(uint8_t make) { return {make, false}; }
constexpr ScanCode extended(uint8_t make) { return {make, true}; }

// The help's rows, in the order they are shown. The first and the last name the show's keys,
// which no binding has.
constexpr std::array kHelp{
    InputHelpRow{"Space (a tap on the picture in the page)",
                 "the show's own key: skips a scene, and ends the show in the end scroller",
                 "the same; a tap waits a moment, so that a double tap is fullscreen only"},
    InputHelpRow{"K, Pause", "pause; again to go on",
                 "the same (also the play button, and the media keys' play and pause)"},
    InputHelpRow{"\u2190 / \u2192", "5 s back / on in the show (held down, it goes on seeking)",
                 "the same (also the seek bar)"},
    InputHelpRow{"Home", "back to the start of the show", "the same"},
    InputHelpRow{". / ,", "one frame on / back, paused there (from playing, it pauses)", "the same"},
    InputHelpRow{"Page Down", "to the start of the next scene",
                 "the same (also a click on a chapter mark of the seek bar)"},
    InputHelpRow{"Page Up", "to the start of this scene; within a second of a start, of the one before",
                 "the same"},
    InputHelpRow{
        "0 \u2026 9",
        "to 0 \u2026 90 % of the run's length (its stop time, its end once it has ended, or where the "
        "end scroller has shown its list once)",
        "the same"},
    InputHelpRow{"M", "sound off; again to have it back at the volume it had",
                 "the same (also the mute button)"},
    InputHelpRow{
        "\u2191 / \u2193",
        "the volume a step of 10 % up / down, from 0 to 100 %; while muted, \u2191 brings the sound back "
        "a step louder than it was, as a video player does, and \u2193 lowers the volume it comes back at",
        "the same (also the volume slider; the page remembers it)"},
    InputHelpRow{
        "V",
        "the music view (each FM channel's scope and the pattern around the row heard): beside the "
        "show, then alone, then the scopes alone, then the show again; with the dosbox core the title "
        "says there is none",
        "the music view beside the picture, then the scopes alone, then neither (also the music button)"},
    InputHelpRow{"S", "", "a link to the moment on screen, copied and shown (also the share button)"},
    InputHelpRow{
        "D", "",
        "the save panel: the video (with the music view or not), the sound, the stems, the FM log or "
        "the picture on screen, made in the browser as the native program makes them (also the save "
        "button)"},
    InputHelpRow{"F", "fullscreen, or back",
                 "the same (also the fullscreen button, and a double click or a double tap on the picture)"},
    InputHelpRow{"Alt+Enter, F11", "fullscreen, or back", ""},
    InputHelpRow{"?", "", "this help, or not (also the help button)"},
    InputHelpRow{
        "Ctrl+F5",
        "save the picture as the window shows it: 4:3, scaled sharply (whole-number enlargement, then "
        "smooth), at the size it has in the window and at least 1280 \u00d7 960, as gravel-moon-NNNN.png "
        "(the first free number) in the working folder",
        ""},
    InputHelpRow{
        "Esc", "leaves fullscreen; otherwise the show gets it and ends there (closing the window too)",
        "closes the help, or leaves fullscreen; otherwise the show gets it and ends there, and a click "
        "plays it again"},
    InputHelpRow{
        "Any other key",
        "reaches the emulated keyboard as the PC's keyboard would send it, and --save-keys notes it; "
        "keys pressed or let go while paused or while a move computes reach it when the show plays",
        "the same, and the share link notes it; with Ctrl or the system key it is the browser's"},
};

// Indexes into kHelp, counted by hand: row 0 is Space, which has no binding, so the numbers start
// at 1 for K and reach 17 for Esc. A row added to or moved within kHelp needs its enumerator at
// the same place, or the bindings from there on point to another key's text.
enum HelpRow : int {
    kPlayRow = 1,
    kSeekRow,
    kHomeRow,
    kFrameRow,
    kNextSceneRow,
    kThisSceneRow,
    kTenthsRow,
    kMuteRow,
    kVolumeRow,
    kViewRow,
    kShareRow,
    kSaveRow,
    kFullscreenRow,
    kWindowFullscreenRow,
    kHelpRow,
    kScreenshotRow,
    kEscRow,
};

// The fields are given by position, in InputKey's order. The two trues are window and page: a
// binding starts in both hosts, and windowOnly or pageOnly takes one away.
constexpr InputKey move(ScanCode key, Move m, int help, bool repeats = false, double value = 0) {
    return InputKey{key, Modifier::None, InputAction::Move, m, value, repeats, true, true, help};
}
constexpr InputKey act(ScanCode key, InputAction action, int help, bool repeats = false) {
    return InputKey{key, Modifier::None, action, Move::PlayOrPause, 0, repeats, true, true, help};
}
// Changes its own copy and returns it, so it can wrap act in the table. The modifier passed
// replaces the key's own.
constexpr InputKey windowOnly(InputKey key, Modifier modifier = Modifier::None) {
    key.page = false;
    key.modifier = modifier;
    return key;
}
constexpr InputKey pageOnly(InputKey key, Modifier modifier = Modifier::None) {
    key.window = false;
    key.modifier = modifier;
    return key;
}

// The digit row runs 1 ... 9, 0: 0 is the start, 9 nine tenths of the run.
constexpr InputKey digit(int tenths) {
    // The sum gives 0x02 for 1 and 0x0A for 9; 0 comes after 9 on the row, at 0x0B, so it is set
    // apart.
    const uint8_t make = tenths == 0 ? 0x0B : static_cast<uint8_t>(0x01 + tenths);
    return move(plain(make), Move::Tenths, kTenthsRow, false, tenths);
}

// Within a pass of inputFor the first match wins, so a second binding of the same key, host and
// modifier would never be found. A key bound only with a modifier that is not held is the show's:
// F5 alone reaches it, Ctrl+F5 in the window does not.
constexpr std::array kKeys{
    move(plain(0x25), Move::PlayOrPause, kPlayRow), // K
    move(kPauseKey, Move::PlayOrPause, kPlayRow),
    move(extended(0x4B), Move::Back, kSeekRow, true),  // left
    move(extended(0x4D), Move::Ahead, kSeekRow, true), // right
    move(extended(0x47), Move::ToStart, kHomeRow),
    move(plain(0x34), Move::FrameOn, kFrameRow, true),   // period
    move(plain(0x33), Move::FrameBack, kFrameRow, true), // comma
    move(extended(0x51), Move::NextScene, kNextSceneRow),
    move(extended(0x49), Move::ThisScene, kThisSceneRow),
    digit(0),
    digit(1),
    digit(2),
    digit(3),
    digit(4),
    digit(5),
    digit(6),
    digit(7),
    digit(8),
    digit(9),
    act(plain(0x32), InputAction::Mute, kMuteRow),                                              // M
    act(extended(0x48), InputAction::Louder, kVolumeRow, true),                                 // up
    act(extended(0x50), InputAction::Quieter, kVolumeRow, true),                                // down
    act(plain(0x2F), InputAction::MusicView, kViewRow),                                         // V
    pageOnly(act(plain(0x1F), InputAction::Share, kShareRow)),                                  // S
    pageOnly(act(plain(0x20), InputAction::Save, kSaveRow)),                                    // D
    act(plain(0x21), InputAction::Fullscreen, kFullscreenRow),                                  // F
    windowOnly(act(plain(0x1C), InputAction::Fullscreen, kWindowFullscreenRow), Modifier::Alt), // Alt+Enter
    windowOnly(act(extended(0x1C), InputAction::Fullscreen, kWindowFullscreenRow), Modifier::Alt),
    windowOnly(act(plain(0x57), InputAction::Fullscreen, kWindowFullscreenRow)),           // F11
    pageOnly(act(plain(0x35), InputAction::Help, kHelpRow), Modifier::Shift),              // ?
    windowOnly(act(plain(0x3F), InputAction::Screenshot, kScreenshotRow), Modifier::Ctrl), // Ctrl+F5
    act(kEscapeKey, InputAction::Leave, kEscRow),
};

// None overlooks Shift, so Shift+K still pauses, while Ctrl+K matches nothing and goes to the
// show. Shift wants Ctrl and Alt up. Alt and Ctrl look at their own key alone: Ctrl+Shift+F5 is
// still the screenshot.
bool matches(Modifier modifier, HeldModifiers held) {
    switch (modifier) {
    case Modifier::None: return !held.alt && !held.ctrl;
    case Modifier::Shift: return held.shift && !held.alt && !held.ctrl;
    case Modifier::Alt: return held.alt;
    case Modifier::Ctrl: return held.ctrl;
    }
    return false;
}

// The characters of UTF-8 `text` (not its bytes), as a terminal lines them up.
size_t columns(std::string_view text) {
    size_t count = 0;
    // In UTF-8 the bytes after a character's first have the form 10xxxxxx, so the mask leaves 0x80
    // and they are not counted: "← / →" is 9 bytes but 5 columns.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

// Words of `text` on lines of at most `width` characters, each after `indent`.
std::string wrapped(std::string_view text, size_t width, const std::string& indent) {
    std::string out;
    // Columns used on the current line, without the indent; the caller has already brought the
    // first line to that column.
    size_t line = 0;
    while (!text.empty()) {
        const size_t end = text.find(' ');
        const std::string_view word = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The 1 is the space before the word. With a width of 82 and 78 columns used, a word of 3
        // still fits and one of 4 starts a new line. An empty line takes any word, so one longer
        // than the width runs over instead of being split.
        if (line > 0 && line + 1 + columns(word) > width) {
            out += "\n" + indent;
            line = 0;
        } else if (line > 0) {
            out += ' ';
            ++line;
        }
        out += word;
        line += columns(word);
    }
    return out;
}

} // namespace

std::string_view inputActionName(InputAction action) {
    switch (action) {
    case InputAction::Move: return "move";
    case InputAction::Mute: return "mute";
    case InputAction::Louder: return "louder";
    case InputAction::Quieter: return "quieter";
    case InputAction::Share: return "share";
    case InputAction::Save: return "save";
    case InputAction::MusicView: return "musicView";
    case InputAction::Fullscreen: return "fullscreen";
    case InputAction::Help: return "help";
    case InputAction::Screenshot: return "screenshot";
    case InputAction::Leave: return "leave";
    }
    return "";
}

std::string_view modifierName(Modifier modifier) {
    switch (modifier) {
    case Modifier::None: return "";
    case Modifier::Shift: return "shift";
    case Modifier::Alt: return "alt";
    case Modifier::Ctrl: return "ctrl";
    }
    return "";
}

// Both spans look into tables that live as long as the program, as does the binding an
// InputDecision points to.
std::span<const InputKey> inputKeys() { return kKeys; }
std::span<const InputHelpRow> inputHelp() { return kHelp; }

// Searches kKeys twice, first the bindings with a modifier, then those without, and takes the
// first that fits the key, the host and the modifiers held. Alt+Enter in the window is found in
// the first pass. Enter alone is found in neither and is the show's, as is Alt+Enter in the page,
// where that binding does not count.
InputDecision inputFor(InputHost host, ScanCode key, HeldModifiers held, bool pressed, bool repeat) {
    // A binding with a modifier before one without: Shift+/ is the help, / alone the show's.
    for (const bool withModifier : {true, false}) {
        for (const InputKey& binding : kKeys) {
            if (binding.key != key || !binding.in(host)) continue;
            if ((binding.modifier != Modifier::None) != withModifier || !matches(binding.modifier, held))
                continue;
            // The search ends at the binding even when it does not act, so the release of K or a
            // repeat of M is not taken for the show's. A held arrow passes and acts again.
            if (!pressed || (repeat && !binding.repeats)) return {};
            return InputDecision{InputDecision::Kind::Act, &binding};
        }
    }
    // Tested only after the search, since a bound key that repeats has to be found first.
    if (repeat) return {};
    return InputDecision{InputDecision::Kind::Show, nullptr};
}

std::string windowKeysHelp() {
    constexpr size_t kKeysColumn = 18;
    constexpr size_t kWidth = 100;
    const std::string indent(kKeysColumn, ' ');
    std::string text = "Keys in the window:\n";
    for (const InputHelpRow& row : kHelp) {
        if (row.window.empty()) continue;
        std::string keys = "  " + std::string(row.keys);
        // The page's own part of a row's name stays out of the window's help.
        if (const size_t page = keys.find(" (a tap"); page != std::string::npos) keys.resize(page);
        // At 18 columns or more no space would be left before the text, so it starts on the next
        // line. Padding counts columns, not bytes: the arrows with their two leading spaces take 7
        // columns (11 bytes) and get 11 spaces.
        if (columns(keys) >= kKeysColumn)
            keys += "\n" + indent;
        else
            keys.append(kKeysColumn - columns(keys), ' ');
        text += keys + wrapped(row.window, kWidth - kKeysColumn, indent) + "\n";
    }
    return text;
}

std::string keyTableMarkdown() {
    std::string table = "| Key | In the window | In the web page |\n|---|---|---|\n";
    const auto cell = [](std::string_view text) {
        return text.empty() ? std::string("\u2014") : std::string(text);
    };
    // The texts go in as they are, so none in kHelp may hold a "|", which would start another
    // cell.
    for (const InputHelpRow& row : kHelp)
        table += "| " + std::string(row.keys) + " | " + cell(row.window) + " | " + cell(row.page) + " |\n";
    return table;
}

} // namespace gm
