/*
 * Builds the label by appending coloured fields from left to right to one TextRun, so that the
 * final cut takes the last fields first. The state is only read, and the notes, numbers and effect
 * names come from the pattern text functions, which keeps the label in the pattern's notation.
 */
#include "host/music_view/channel_label.h"

#include "host/music_view/pattern_text.h"

namespace gm {

TextRun channelLabel(int channel, const ChannelState& state, int maxChars) {
    TextRun run;
    run.append(static_cast<char>('1' + channel), channelColor(channel));
    run.append(' ', kDimColor);
    // startNote records the note's F-number, never 0 for the song's notes.
    const bool played = state.baseFnum != 0;
    // A volume of 0 is not hushed: the note then stays white and the volume shows as dashes, not
    // as a dimmed number.
    const bool hushed = state.volume != 0 && state.volume <= kLeastVolume;
    if (played) {
        appendNote(run, state.note, state.octave, hushed ? kDimColor : kVgaWhite);
    } else {
        run.append("---", kDimColor);
    }
    run.append(" I", kDimColor);
    if (state.instrument > 0) {
        appendHex(run, state.instrument, 1, kVgaLightCyan);
    } else {
        run.append('.', kDimColor);
    }
    run.append(" V", kDimColor);
    if (state.volume > 0) {
        appendDecimal(run, state.volume, 2, hushed ? kDimColor : kVgaLightGreen);
    } else {
        run.append("--", kDimColor);
    }
    run.append(' ', kDimColor);
    if ((state.effect & 0xFFF) == 0) {
        run.append("...", kDimColor);
    } else {
        appendHex(run, state.effect & 0xFFF, 3, kVgaLightMagenta);
        const std::string_view name = effectName(state.effect);
        // The 1 is the space before the name. "1 C-2 I1 V64 F03" has 16 characters, so "SPEED"
        // needs a `maxChars` of 22; below that the name goes whole, not cut in the middle.
        if (!name.empty() && run.length + 1 + static_cast<int>(name.size()) <= maxChars) {
            run.append(' ', kDimColor);
            run.append(name, kVgaLightMagenta);
        }
    }
    run.truncate(maxChars);
    return run;
}

} // namespace gm
