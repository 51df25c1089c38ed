// Which of the chip's nine channels the music view shows: those the song plays something on
// (a note or an instrument in a track that some position of its order table gives them). The
// song here leaves channels 7 to 9 on its silent track throughout, so six are shown.
#pragma once

#include <array>
#include <cstdint>

#include "machine/fm/fm_chip.h"
#include "sound/song.h"

namespace gm {

struct ShownChannels {
    std::array<int8_t, kFmChannels> channel{}; // 0-based channel numbers, in order
    int count = 0;
    friend constexpr bool operator==(const ShownChannels&, const ShownChannels&) = default;
};

// A track number the order table gives is played as an empty track outside 0-15.
bool trackPlaysSomething(const Song& song, int16_t track);
// The channels with something to play at some position; all nine when none has.
ShownChannels soundingChannels(const Song& song);

} // namespace gm
