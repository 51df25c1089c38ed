/*
 * Writes the song's values as coloured characters at the end of a run the caller owns, keeping no
 * state. The layout sizes its columns by cellChars, so cellChars and appendCell must change
 * together, and empty fields are filled with dashes or dots to keep their width. Effect words are
 * split the same way for colours and names: the type in bits 8 to 11, the parameter in the low
 * byte, anything higher ignored.
 */
#include "host/music_view/pattern_text.h"

#include <array>

#include "sound/player.h"

namespace gm {

namespace {

// Two characters each, so that a note with its octave takes three, as "---" does.
constexpr std::array<std::string_view, 12> kNoteNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                         "F#", "G-", "G#", "A-", "A#", "B-"};
constexpr uint8_t kNoteColor = kVgaWhite;
constexpr uint8_t kInstrumentColor = kVgaLightCyan;
constexpr uint8_t kEffectColor = kVgaLightMagenta;
constexpr uint8_t kFlowEffectColor = kVgaYellow; // speed, jump, break, loop

// For 0x0C20 this gives type 12, and effectParameter gives 0x20.
int effectType(int16_t effect) { return (static_cast<uint16_t>(effect) >> 8) & 15; }
int effectParameter(int16_t effect) { return effect & 0xFF; }

bool changesFlow(int16_t effect) {
    const int type = effectType(effect);
    // An extended effect names its kind in the parameter's upper four bits, so the loop is found
    // there and the lower four do not matter.
    return type == kEffectPositionJump || type == kEffectPatternBreak || type == kEffectSetSpeed ||
           (type == kEffectExtended && (effectParameter(effect) >> 4) == kExtendedPatternLoop);
}

void appendInstrument(TextRun& run, int16_t instrument, int digits) {
    // 0 means no instrument. A number outside the song's table is shown the same way, so the hex
    // digits never outgrow the column.
    if (instrument > 0 && instrument < kInstrumentCount) {
        appendHex(run, instrument, digits, kInstrumentColor);
    } else {
        run.append(digits == 2 ? ".." : ".", kDimColor);
    }
}

void appendEffect(TextRun& run, int16_t effect) {
    // Both type and parameter must be 0 for "no effect": an arpeggio has type 0 too, and 0x037 is
    // printed as "037".
    if ((effect & 0xFFF) == 0) {
        run.append("...", kDimColor);
    } else {
        appendHex(run, effect & 0xFFF, 3, changesFlow(effect) ? kFlowEffectColor : kEffectColor);
    }
}

} // namespace

int cellChars(CellFormat format) {
    switch (format) {
    // Note 3, space 1, instrument 2, space 1, effect 3. Short saves an instrument digit, Packed
    // both spaces as well.
    case CellFormat::Full: return 10;
    case CellFormat::Short: return 9;
    case CellFormat::Packed: return 7;
    case CellFormat::NoteInstrument: return 5;
    case CellFormat::Note: return 3;
    }
    return 3;
}

void appendNote(TextRun& run, int16_t note, int16_t octave, uint8_t color) {
    // Must come before the lookup, since the note is the index into the name table.
    if (note < 0 || note >= kNoteNone) {
        run.append("---", kDimColor);
        return;
    }
    run.append(kNoteNames[static_cast<size_t>(note)], color);
    // An octave that is not one digit becomes a single '?', so the cells after it stay in line.
    run.append(octave >= 0 && octave <= 9 ? static_cast<char>('0' + octave) : '?', color);
}

void appendCell(TextRun& run, const Cell& cell, CellFormat format) {
    appendNote(run, cell.note, cell.octave, kNoteColor);
    switch (format) {
    case CellFormat::Full:
    case CellFormat::Short:
        run.append(' ', kDimColor);
        appendInstrument(run, cell.instrument, format == CellFormat::Full ? 2 : 1);
        run.append(' ', kDimColor);
        appendEffect(run, cell.effect);
        break;
    case CellFormat::Packed:
        appendInstrument(run, cell.instrument, 1);
        appendEffect(run, cell.effect);
        break;
    case CellFormat::NoteInstrument:
        run.append(' ', kDimColor);
        appendInstrument(run, cell.instrument, 1);
        break;
    case CellFormat::Note: break;
    }
}

void appendRowNumber(TextRun& run, int row, bool heard) {
    // Being heard wins over being a beat row. Row 24 is a beat row and reads "18".
    const uint8_t color = heard ? kVgaWhite : row % 8 == 0 ? kVgaLightGray : kDimColor;
    appendHex(run, row, 2, color);
}

std::string_view effectName(int16_t effect) {
    const int parameter = effectParameter(effect);
    switch (effectType(effect)) {
    // With parameter 0 the whole word is an empty effect, so it gets no name.
    case kEffectArpeggio: return parameter != 0 ? "ARPEGGIO" : "";
    case kEffectPortamentoUp: return "PORTA UP";
    case kEffectPortamentoDown: return "PORTA DOWN";
    case kEffectPositionJump: return "JUMP";
    case kEffectSetVolume: return "VOLUME";
    case kEffectPatternBreak: return "BREAK";
    case kEffectExtended: return (parameter >> 4) == kExtendedPatternLoop ? "LOOP" : "";
    case kEffectSetSpeed: return "SPEED";
    default: return "";
    }
}

uint8_t channelColor(int channel) {
    constexpr std::array<uint8_t, 9> kColors = {kVgaLightGreen, kVgaLightCyan,    kVgaYellow,
                                                kVgaLightRed,   kVgaLightMagenta, kVgaLightBlue,
                                                kVgaWhite,      kVgaLightGray,    kVgaBrown};
    // The remainder keeps the index inside the table; channel 9 would share the colour of channel
    // 0.
    return kColors[static_cast<size_t>(channel) % kColors.size()];
}

} // namespace gm
