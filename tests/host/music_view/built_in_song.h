// The show's own song and a player of it on a machine that hears nothing, for the music view's
// tests: ticks are run by hand and the rows each one processes are known.
#pragma once

#include <span>

#include "data/data_stream.h"
#include "machine/machine.h"
#include "sound/player.h"
#include "sound/song.h"

namespace gm::testing {

inline Song builtInSong() {
    Song song;
    DataStream stream(std::span<const int16_t>(sections::kStream).subspan(sections::kSongAt));
    loadSong(stream, song);
    return song;
}

struct SongPlayer {
    explicit SongPlayer(const Song& s) : song(s) {}

    // One tick; true, and the row in `processed`, when the tick processed a row.
    bool tick(int16_t& processedPos, int16_t& processedRow) {
        const bool steps = player.state.tickCount == static_cast<float>(player.state.speed);
        processedPos = player.state.orderPos;
        processedRow = player.state.row;
        player.onTick();
        return steps;
    }

    Song song;
    NullHost host;
    Machine machine{host};
    PlayerTick player{machine, song, sections::kOperatorSlots, sections::kFNumbers};
};

} // namespace gm::testing
