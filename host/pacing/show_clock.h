// The show's time on the speaker and the screen, read against the wall clock.
//
// While the sound card keeps time, the sound it is playing is the show's time: audio is the
// master clock. The music keeps its exact pitch, the queue ahead of the card can neither run
// dry nor overflow because two clocks drift apart (a real card's crystal drifts a little
// against the system clock; SDL's dummy and disk drivers run several per cent fast), and the
// picture follows the sound. Without a sound card, or while it has stopped asking for sound,
// the wall clock runs the show on from where it stood.
//
// The clock goes back only to meet the machine: when the machine has fallen behind the wall
// clock by more than a limit (the window was dragged, the computer was busy) the clock is set
// back to the machine's time and runs on from there, so the show pauses instead of racing to
// catch up; no frame shown so far lies beyond that time. With sound that happens by itself,
// since a card that has played everything it was given stands still.
//
// The viewer moves the clock too: held (a pause) it stands where it is, whatever the card or
// the wall clock do, and released it runs on from there; a seek sets it to the moment sought.
// Pure arithmetic on times passed in; the host reads the clocks and sleeps.
#pragma once

#include <cstdint>
#include <optional>

#include "machine/board/clock.h"

namespace gm {

inline constexpr int64_t kMaxLagNs = 100'000'000; // 100 ms

class ShowClock {
  public:
    explicit ShowClock(int64_t maxLagNs = kMaxLagNs);

    // The show time at `wallNs`. `audio`: the show time of the sound the card is playing, while
    // it keeps time. `machine`: the latest retrace edge the machine has computed.
    Ticks read(int64_t wallNs, std::optional<Ticks> audio, Ticks machine);
    // Holds the clock where it stands at `wallNs` (true), or lets it run on from there (false).
    void hold(bool held, int64_t wallNs);
    bool held() const { return held_; }
    // The show goes on from `t` at `wallNs`: a run that starts at a moment sought.
    void jumpTo(Ticks t, int64_t wallNs);

    // Times the machine fell behind the wall clock by more than the limit.
    int64_t rebases() const { return rebases_; }
    // Wall time during which the wall clock, not the sound card, ran the show.
    int64_t wallPacedNs() const { return wallPacedNs_; }

  private:
    Ticks maxLag_;
    bool started_ = false;
    bool onWall_ = false;
    bool held_ = false;
    int64_t lastReadNs_ = 0;
    int64_t anchorNs_ = 0;  // the wall clock runs the show from here...
    Ticks anchorTicks_ = 0; // ...at this show time
    Ticks last_ = 0;
    int64_t rebases_ = 0;
    int64_t wallPacedNs_ = 0;
};

} // namespace gm
