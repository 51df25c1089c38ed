// Which row of the song is being heard: the one the player's row step processed last. The
// player's state names only the row its next step processes (after a pattern break, a position
// jump or a loop, that says nothing of the one before), so the tracker watches the state go by:
// every state seen holds the next row, and when a row step has happened since the state seen
// before, that row was the one processed. It counts the ticks in between by the player's
// free-running tick counter, so watching once per frame is exact while rows last longer than a
// frame (the song's rows last about 4 frames); after more than one row step between two looks
// it falls back on the row before the next, which holds unless the step broke or jumped.
#pragma once

#include <cstdint>

#include "sound/player.h"
#include "sound/song.h"

namespace gm {

struct HeardRow {
    int16_t orderPos = 0;
    int16_t row = 0;
    int16_t speed = 0;    // ticks per row, as the player's state says
    bool started = false; // false until the player has processed its first row
    friend constexpr bool operator==(const HeardRow&, const HeardRow&) = default;
};

// The row before `state.row` (across to the last row of the position before at row 0): the row
// processed last if that step neither broke, jumped nor looped.
HeardRow rowBeforeNext(const Song& song, const PlayerState& state);

class HeardRowTracker {
  public:
    // Forgets what it saw: a new run.
    void reset();
    // The player's state after some tick (each tick, or each frame); returns the row heard.
    const HeardRow& observe(const Song& song, const PlayerState& state);
    const HeardRow& heard() const { return heard_; }

  private:
    PlayerState last_{};
    HeardRow heard_{};
    bool seen_ = false;
};

} // namespace gm
