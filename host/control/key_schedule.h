// Scripted key presses for a run without a person at the keyboard (--keys). A list such as
// "space@12.5,x@20+3" presses space at 12.5 s of show time for the default tap of 0.1 s and
// holds x from 20 s for 3 s; show time counts from the program's start (virtual clock zero).
// "@FILE" reads the list from a file, one or more entries a line, '#' starting a comment.
//
// Each press and each release reaches the keyboard at the first retrace edge at or after its
// time, as set-1 scan codes (make, then break = make | 80h); the keyboard itself keeps a
// release back until the program has read the port since the press, so even the shortest tap
// is seen. An Esc press ends the show, as Esc does in the window.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/control/key_event.h"
#include "host/control/key_log.h"
#include "host/control/scan_code.h"
#include "machine/board/clock.h"
#include "machine/board/keyboard.h"

namespace gm {

inline constexpr double kTapSeconds = 0.1;

struct KeyPress {
    ScanCode key;
    Ticks pressAt = 0;
    Ticks releaseAt = 0;
    friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

// A key list that cannot be read; the message names the offending entry.
class KeyListError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads a comma-separated list of NAME@SECONDS or NAME@SECONDS+HOLD entries.
std::vector<KeyPress> parseKeyList(std::string_view list);
// Reads such a list from a file: entries separated by commas or line breaks, '#' to the end of
// a line a comment.
std::vector<KeyPress> readKeyListFile(const std::string& path);

class KeySchedule {
  public:
    KeySchedule() = default;
    // The presses of a key list, and `events` after them (the viewer's own key events, kept for a
    // run that goes on from a moment, each at the edge it reached the keyboard at): events due at
    // the same time reach the keyboard in that order, the list's first.
    explicit KeySchedule(const std::vector<KeyPress>& presses, const std::vector<KeyEvent>& events = {});

    // Hands the keyboard every event due by `now`, in time order (ties in list order), and notes
    // each in `log` when there is one.
    void deliverDue(Ticks now, KeyboardController& keyboard, KeyLog* log = nullptr);
    // True once a scripted Esc press has been delivered.
    bool escapePressed() const { return escapePressed_; }
    bool empty() const { return events_.empty(); }

  private:
    std::vector<KeyEvent> events_;
    size_t next_ = 0;
    bool escapePressed_ = false;
};

} // namespace gm
