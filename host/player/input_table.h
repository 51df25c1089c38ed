// What every key a viewer has does, in the window and in the page: the player's moves (with their
// values, and whether they repeat while held down), the sound card's level, the link to a moment,
// the save panel, the music view, fullscreen, the help, a screenshot and Esc. Every other key is the show's:
// it reaches the emulated keyboard as the PC's keyboard would send it. The hosts find a key here by its PC
// scan code (the window from SDL's scancodes, the page from the DOM's key codes, both physical positions), so
// the layout of the keyboard does not matter.
//
// Each host acts on what this table says and decides nothing of its own; `--help`, the README's
// key table and the page's help are all written from it.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/control/scan_code.h"
#include "host/player/show_player.h"

namespace gm {

// What a key of the viewer's does, beyond the player's moves.
enum class InputAction {
    Move,       // a move of the player's (Move, with its value)
    Mute,       // the sound off, or back at the volume it had
    Louder,     // the volume a step up
    Quieter,    // the volume a step down
    Share,      // a link to the moment on screen (the page)
    Save,       // the save panel: the run watched saved as files (the page)
    MusicView,  // the music view: the window goes through its views, the page shows it or not
    Fullscreen, // fullscreen, or back
    Help,       // the help, or not (the page)
    Screenshot, // the picture as shown, saved as a PNG (the window)
    Leave,      // closes what is open (fullscreen, the help); otherwise the show gets it and ends
};
// "move", "mute", "louder", "quieter", "share", "save", "musicView", "fullscreen", "help",
// "screenshot", "leave".
std::string_view inputActionName(InputAction action);

// Which host has a key.
enum class InputHost { Window, Page };

// A key held with another: the binding matches only with that one (None: neither Ctrl nor Alt).
enum class Modifier { None, Shift, Alt, Ctrl };
// "", "shift", "alt", "ctrl".
std::string_view modifierName(Modifier modifier);

struct InputKey {
    ScanCode key;
    Modifier modifier = Modifier::None;
    InputAction action = InputAction::Move;
    Move move = Move::PlayOrPause; // an InputAction::Move's
    double value = 0;              // a Tenths move's tenths
    bool repeats = false;          // acts again while held down
    bool window = true;            // the window has it
    bool page = true;              // the page has it
    int help = 0;                  // its row of the help (inputHelp())

    bool in(InputHost host) const { return host == InputHost::Window ? window : page; }
};

// A row of the help: the keys as a viewer names them and what they do in each host (empty where
// the host has none of them).
struct InputHelpRow {
    std::string_view keys;
    std::string_view window;
    std::string_view page;
};

// Every binding, in the help's order.
std::span<const InputKey> inputKeys();
std::span<const InputHelpRow> inputHelp();

// The modifiers held with a key event.
struct HeldModifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

// What a key event does in `host`.
struct InputDecision {
    enum class Kind {
        Nothing, // a repeat of a key that does not repeat, or the release of a viewer's key
        Act,     // the viewer's key `key` acts
        Show,    // the show's key: pressed or let go (repeats never reach the show: the emulated
                 // keyboard has no typematic repeat)
    };
    Kind kind = Kind::Nothing;
    const InputKey* key = nullptr;
};
InputDecision inputFor(InputHost host, ScanCode key, HeldModifiers held, bool pressed, bool repeat);

// The help as text and tables, all from the table above.
// --help's "Keys in the window:" lines.
std::string windowKeysHelp();
// The README's key table (Markdown): a header and a row per help row.
std::string keyTableMarkdown();

} // namespace gm
