// The key events of a run as the keyboard got them (--save-keys), written back as a key list
// that replays the run: each event at the show time of the retrace edge at which it reached the
// keyboard, so a replay hands the keyboard the same events at the same edges, in the same order,
// and the show's code sees exactly what it saw.
//
// Times are written in microseconds, each a little before its edge (never after it, and far
// less than a frame before): the first edge at or after it is its own. Events of one edge are
// spaced a microsecond apart in the order they came, so their order survives the replay. A key
// still held at the end is released a second after the run's last frame, which no replay of it
// reaches; and unless an Esc ended the run, an Esc at the last frame ends the list, so the
// replay stops where the run did.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "host/control/key_event.h"
#include "host/control/scan_code.h"
#include "machine/board/clock.h"

namespace gm {

// The key list cannot be written; the message names the file and the reason.
class KeyLogError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class KeyLog {
  public:
    // A key event handed to the keyboard at the retrace edge at `edge`.
    void note(Ticks edge, ScanCode key, bool pressed);
    // The run's latest frame, shown at `edge`.
    void frameShown(Ticks edge) { lastFrame_ = edge; }

    // The events as a key list, one entry a line.
    std::string keyList() const;
    // The events before `t` as a key list that replays the run up to there (a run that goes on
    // from a moment sought): a key still held at `t` is let go there, and no Esc ends the list.
    // Empty when no key came before `t`.
    std::string keyListBefore(Ticks t) const;

  private:
    // The presses of `events` with their holds; a key never let go is let go at `releaseHeldAt`
    // (in microseconds).
    static std::string listOf(const std::vector<KeyEvent>& events, int64_t releaseHeldAt);
    std::vector<KeyEvent> events_;
    Ticks lastFrame_ = 0;
};

// Where a key list is saved: the folder is tried when the run starts (a temporary file beside
// the target), and the list is written there and renamed over the target only when whole.
class KeyListFile {
  public:
    explicit KeyListFile(const std::string& path); // throws KeyLogError
    ~KeyListFile();
    KeyListFile(const KeyListFile&) = delete;
    KeyListFile& operator=(const KeyListFile&) = delete;

    void save(const std::string& list); // throws KeyLogError
    const std::string& path() const { return path_; }

  private:
    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

} // namespace gm
