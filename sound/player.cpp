/*
 * Plays a song one tick at a time. When a row is due, onTick starts the notes of its cells, then
 * evaluates their effects, then moves to the next row; on every tick it also rewrites the pitch of
 * channels with an arpeggio or a slide. The order matters: the cell pass stores the effect and
 * note that the effect pass reads, and the effect pass leaves the jump, break and loop requests
 * that advance carries out.
 */
#include "sound/player.h"

#include <algorithm>

namespace gm {

namespace {

constexpr Cell kEmptyCell{kNoteNone, 0, 0, 0};
constexpr int16_t kSemitones = 12;

// The unsigned cast keeps a set top bit from giving a negative type: 0x0C20 splits into type 12
// and parameter 32.
int effectType(int16_t effect) { return static_cast<uint16_t>(effect) >> 8; }
int16_t effectParameter(int16_t effect) { return static_cast<int16_t>(effect & 0xFF); }
bool isNote(int16_t note) { return note >= 0 && note < kSemitones; }
// A number outside the table counts as 0, which cellPass takes as "no instrument named".
int16_t instrumentOf(const Cell& cell) {
    return cell.instrument > 0 && cell.instrument < kInstrumentCount ? cell.instrument : int16_t{0};
}

} // namespace

PlayerTick::PlayerTick(Machine& machine, const Song& song, const OperatorSlotTable& slots,
                       const FNumberTable& fNumbers)
    : machine_(machine), song_(song), slots_(slots), fNumbers_(fNumbers) {}

// At least 1, so an empty song stays on position 0, and at most the table size, so a bad length
// cannot lead orderPos past it.
int16_t PlayerTick::positions() const {
    return std::clamp(song_.songLength, int16_t{1}, static_cast<int16_t>(kMaxPositions));
}

Cell PlayerTick::cellAt(int16_t channel) const {
    const int16_t track = song_.orderTable[static_cast<size_t>(state.orderPos)][static_cast<size_t>(channel)];
    // An order entry outside the track table yields the empty cell instead of a read past
    // trackCells.
    if (track < 0 || track >= kTrackCount) return kEmptyCell;
    return song_.trackCells[static_cast<size_t>(track)][static_cast<size_t>(state.row)];
}

void PlayerTick::onTick() {
    // The count moves in whole steps from 0, so the float comparison is exact. At speed 6 it
    // leaves the row's own tick as 1 and matches again six ticks after it. A speed set on a row
    // already governs that row's length, because the count restarts after the effect pass.
    if (state.tickCount == static_cast<float>(state.speed)) {
        cellPass();
        effectPass();
        advance();
        state.tickCount = 0.0f;
    }
    refreshPass();
    state.tickCount += 1.0f;
    // The mask keeps the counter from turning negative, so its remainder by 3 stays within 0 to 2.
    state.arpCounter = static_cast<int16_t>((state.arpCounter + 1) & 0x3FFF);
}

void PlayerTick::applyVolume(int16_t channel, int16_t volume) {
    setVolume(machine_, slots_, song_, channels, channel, volume);
}

void PlayerTick::startNote(int16_t channel, int16_t note, int16_t octave) {
    const int16_t fnum = fNumbers_[static_cast<size_t>(note)];
    noteOn(machine_, channel, fnum, octave);
    ChannelState& c = channels[static_cast<size_t>(channel)];
    c.baseFnum = fnum;
    c.note = note;
    c.octave = octave;
    // A new note drops any slide; until then the reached offset stays in force on later rows.
    c.portaActive = 0;
    c.portaOffset = 0;
}

void PlayerTick::cellPass() {
    for (int16_t ch = 0; ch < kChannels; ++ch) {
        const Cell cell = cellAt(ch);
        ChannelState& c = channels[static_cast<size_t>(ch)];
        const int16_t instrument = instrumentOf(cell);
        const bool note = isNote(cell.note);
        const bool setsVolume = effectType(cell.effect) == kEffectSetVolume;
        const int16_t p = effectParameter(cell.effect);
        const Instrument& values = song_.instrumentTable[static_cast<size_t>(instrument)];

        if (instrument != 0 && note) {
            keyOff(machine_, ch);
            if (c.instrument != instrument) {
                loadInstrument(machine_, slots_, ch, values);
                c.instrument = instrument;
            }
            if (setsVolume) {
                applyVolume(ch, p);
            } else if (c.volume < kFullVolume) {
                // A note with an instrument returns to full volume unless its own effect sets one;
                // a note alone keeps the channel's volume.
                applyVolume(ch, kFullVolume);
            }
            startNote(ch, cell.note, cell.octave);
        } else if (instrument != 0) {
            loadInstrument(machine_, slots_, ch, values);
            c.instrument = instrument;
            if (setsVolume) {
                applyVolume(ch, p);
            } else if (c.volume < kFullVolume) {
                // No note starts here, so the channel's reduced volume is applied again after the
                // load rather than raised to full.
                applyVolume(ch, c.volume);
            }
        } else if (!note) {
            if (setsVolume) applyVolume(ch, p);
        } else {
            keyOff(machine_, ch);
            if (setsVolume) applyVolume(ch, p);
            startNote(ch, cell.note, cell.octave);
        }
        // Stored for empty cells too, so an effect does not run again on the next row.
        c.effect = cell.effect;
    }
}

void PlayerTick::effectPass() {
    state.jumped = 0;
    for (ChannelState& c : channels) {
        // An arpeggio lasts only for its own row, while portaActive is left set.
        c.arpActive = 0;
        const int16_t p = effectParameter(c.effect);
        switch (effectType(c.effect)) {
        case kEffectArpeggio: {
            if (p == 0) break;
            const int16_t offsets[2] = {static_cast<int16_t>(p >> 4), static_cast<int16_t>(p & 15)};
            for (size_t k = 0; k < 2; ++k) {
                int16_t n = static_cast<int16_t>(c.note + offsets[k]);
                int16_t o = c.octave;
                // Carries into the next octave to stay inside the F-number table: note 9 in octave
                // 4 with parameter 0x47 gives 13 and 16, so notes 1 and 4 in octave 5.
                while (n >= kSemitones) {
                    n = static_cast<int16_t>(n - kSemitones);
                    ++o;
                }
                c.arpFnum[k] = fNumbers_[static_cast<size_t>(n)];
                c.arpOctave[k] = o;
            }
            c.arpActive = 1;
            break;
        }
        case kEffectPortamentoUp:
            // Added once per row, not per tick; refreshPass only repeats the sum.
            c.portaOffset = static_cast<int16_t>(c.portaOffset + p);
            c.portaActive = 1;
            break;
        case kEffectPortamentoDown:
            c.portaOffset = static_cast<int16_t>(c.portaOffset - p);
            c.portaActive = 1;
            break;
        case kEffectPositionJump:
            if (p < positions()) {
                state.jumpTarget = p;
                state.jumpPending = 1;
            }
            break;
        case kEffectPatternBreak:
            if (p < kTrackRows) {
                state.breakRow = p;
                state.breakPending = 1;
            }
            break;
        case kEffectExtended: {
            if ((p >> 4) != kExtendedPatternLoop) break;
            const int16_t x = static_cast<int16_t>(p & 15);
            if (state.loopActive == 0) {
                if (x == 0) {
                    state.loopStart = state.row;
                } else {
                    state.loopCount = x;
                    state.loopActive = 1;
                }
            }
            if (state.loopActive == 1 && x != 0) {
                --state.loopCount;
                // The count is shared by all channels. With x = 2 it goes 2, 1, 0, -1: two jumps
                // back, so the section plays three times. The row is set one short because advance
                // adds 1.
                if (state.loopCount >= 0) {
                    state.row = static_cast<int16_t>(state.loopStart - 1);
                } else {
                    state.loopActive = 0;
                }
            }
            break;
        }
        case kEffectSetSpeed: state.speed = static_cast<int16_t>(p & 15); break;
        default: break;
        }
    }
}

void PlayerTick::advance() {
    const int16_t length = positions();
    if (state.jumpPending != 0) {
        state.orderPos = state.jumpTarget;
        state.row = -1;
        state.jumped = 1;
    }
    if (state.breakPending != 0) {
        // With a jump on the same row the target position stands, and the break only chooses the
        // row within it. Without one the break moves to the next position, wrapping to 0 after the
        // last.
        if (state.jumped == 0) ++state.orderPos;
        if (state.orderPos >= length) state.orderPos = 0;
        state.row = static_cast<int16_t>(state.breakRow - 1);
    }
    ++state.row;
    if (state.row >= kTrackRows) {
        ++state.orderPos;
        if (state.orderPos >= length) state.orderPos = 0;
        state.row = 0;
    }
    state.jumpPending = 0;
    state.breakPending = 0;
}

void PlayerTick::refreshPass() {
    // Phase 0 plays the base note, 1 and 2 the two offsets. The counter runs on across rows, so an
    // arpeggio may begin in any phase.
    const int16_t arpPhase = static_cast<int16_t>(state.arpCounter % 3);
    for (int16_t ch = 0; ch < kChannels; ++ch) {
        const ChannelState& c = channels[static_cast<size_t>(ch)];
        if (c.arpActive != 0) {
            int16_t fnum = c.baseFnum;
            int16_t octave = c.octave;
            if (arpPhase > 0) {
                fnum = c.arpFnum[static_cast<size_t>(arpPhase - 1)];
                octave = c.arpOctave[static_cast<size_t>(arpPhase - 1)];
            }
            // The slide shifts all three arpeggio notes by the same F-number amount.
            if (c.portaActive != 0) fnum = static_cast<int16_t>(fnum + c.portaOffset);
            noteOn(machine_, ch, fnum, octave);
        } else if (c.portaActive != 0) {
            noteOn(machine_, ch, static_cast<int16_t>(c.baseFnum + c.portaOffset), c.octave);
        }
    }
}

} // namespace gm
