// The song's cells in tracker notation, at the widths the music view can give them:
//   full   "C#4 01 C20"  note and octave, instrument (2 hex digits), effect type and parameter
//   short  "C#4 1 C20"   the instrument in one digit (the song has 16, 0-15)
//   packed "C#41C20"
//   note and instrument "C#4 1", note "C#4"
// with "---" for no note, "." (or "..") for no instrument and "..." for no effect, each field in
// a colour of its own and empty ones dimmed; and the other words the view writes: the rows'
// numbers (2 hex digits), the names of the player's effects, the channels' colours.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/music_view/text_run.h"
#include "sound/song.h"

namespace gm {

enum class CellFormat : uint8_t { Full, Short, Packed, NoteInstrument, Note };
inline constexpr CellFormat kCellFormatsWidestFirst[] = {
    CellFormat::Full, CellFormat::Short, CellFormat::Packed, CellFormat::NoteInstrument, CellFormat::Note};

inline constexpr VgaColor kDimColor = kVgaDarkGray;

// Characters a cell takes in a format.
int cellChars(CellFormat format);

// "C-4", "C#4", "---" (a note outside 0-11 is no note, as the player has it).
void appendNote(TextRun& run, int16_t note, int16_t octave, uint8_t color);
void appendCell(TextRun& run, const Cell& cell, CellFormat format);
// "1A": 2 hex digits; beat rows (every 8th) brighter, the row heard white.
void appendRowNumber(TextRun& run, int row, bool heard);
// What an effect word does in the player ("ARPEGGIO", "SPEED", ...); empty for no effect and
// for those the player does nothing with.
std::string_view effectName(int16_t effect);
// Each channel's own colour, for its scope and its number.
uint8_t channelColor(int channel);

} // namespace gm
