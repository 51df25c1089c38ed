// A scope's label: the channel's number (1-9) in its colour, and what the player has it play
// now, from the player's own state: note and octave ("---" before its first note; dimmed once a
// volume of 2 or less has hushed it), instrument, volume, and the effect of its cell in the row
// heard with the effect's name, e.g. "1 C-2 I1 V64 F03 SPEED". What does not fit in `maxChars`
// is left out from the end, the name first.
#pragma once

#include "host/music_view/text_run.h"
#include "sound/voice_control.h"

namespace gm {

TextRun channelLabel(int channel, const ChannelState& state, int maxChars);

} // namespace gm
