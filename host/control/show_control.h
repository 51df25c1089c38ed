// What every host does alike, whatever it shows on: it stops the show at the stop time
// (--until), hands the scripted keys (--keys) to the keyboard when they are due, ends the show
// when a scripted Esc has been pressed, as Esc does in the window, or when a stop signal
// (Ctrl+C, SIGTERM, SIGHUP) has come, and notes every key event the keyboard gets, scripted or
// typed, for --save-keys.
#pragma once

#include <optional>
#include <vector>

#include "host/control/key_log.h"
#include "host/control/key_schedule.h"
#include "machine/board/clock.h"
#include "machine/board/keyboard.h"

namespace gm {

class ShowControl {
  public:
    // `keys`: the scripted presses; `typed`: key events the viewer typed in a run before, handed on
    // at their times after the scripted ones due then.
    explicit ShowControl(std::optional<Ticks> until = std::nullopt, const std::vector<KeyPress>& keys = {},
                         const std::vector<KeyEvent>& typed = {});

    // True while the show runs: before the stop time, or always without one.
    bool beforeStop(Ticks t) const { return !until_ || t < *until_; }
    // At a retrace edge: the scripted keys due by `now` go to the keyboard. False when the show
    // must stop here: the stop time has come, a scripted Esc was pressed or a stop signal came.
    bool poll(Ticks now, KeyboardController& keyboard);
    // The run's latest frame came at `edge`, though its input was not taken there (a run stopped
    // at that edge for another): the key list ends there.
    void frameShown(Ticks edge) { log_.frameShown(edge); }
    // A key typed by the viewer, handed to the keyboard at the edge at `now`.
    void sendKey(Ticks now, KeyboardController& keyboard, ScanCode key, bool pressed);
    bool escapePressed() const { return keys_.escapePressed(); }
    // Where a run that stopped with the machine's clock at `machineEnd` ends: the stop time
    // when that came first.
    Ticks endTime(Ticks machineEnd) const;
    const std::optional<Ticks>& until() const { return until_; }
    // Every key event so far, as a key list that replays the run.
    std::string keyList() const { return log_.keyList(); }
    // The key events before `t`, as a key list that replays the run up to there (KeyLog).
    std::string keyListBefore(Ticks t) const { return log_.keyListBefore(t); }
    const KeyLog& log() const { return log_; }

  private:
    std::optional<Ticks> until_;
    KeySchedule keys_;
    KeyLog log_;
};

} // namespace gm
