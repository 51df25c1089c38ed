// Reads tracks written as tracker text into packed cells, at compile time.
//
// The text holds one block per track: a header line "track N" (tracks in ascending order from
// 0), then exactly 64 row lines. A row line is the row number (decimal, 00 to 63) and three
// fields, as a tracker shows a cell:
//
//   16 G#2 01 047    note G sharp, octave 2, instrument 1, effect 047 (arpeggio +4 +7)
//   17 --- .. 047    no note, no instrument, the effect alone
//   18 --- .. ...    an empty cell
//
// Notes are C- C# D- D# E- F- F# G- G# A- A# B- followed by the octave 0 to 7; instruments are
// two hex digits 01 to 0F; effects three hex digits (type, then the parameter byte). Everything
// from a ';' to the end of the line is a comment; blank lines are skipped.
//
// Parsing never stops at the first fault: it records the fault and its line, and
// TrackerTextCheck turns a recorded fault into a compile error naming both.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "data/packed_cell.h"

namespace gm::sections {

enum class TextFault {
    none,
    rowBeforeFirstTrack,
    trackOutOfOrder,
    tooManyTracks,
    missingTracks,
    tooFewRows,
    tooManyRows,
    rowNumberWrong,
    badRowLine,
    badNote,
    badInstrument,
    badEffect,
};

template <size_t Tracks> struct TrackerText {
    std::array<TrackCells, Tracks> cells{};
    TextFault fault = TextFault::none;
    int line = 0; // line of the fault, counting from 1
};

namespace tracker_detail {

inline constexpr std::array<std::string_view, 12> kNoteNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                                "F#", "G-", "G#", "A-", "A#", "B-"};

constexpr int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Value of a field of hex digits, or -1.
constexpr int hexValue(std::string_view field) {
    int value = 0;
    for (char c : field) {
        const int d = hexDigit(c);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// Value of a field of decimal digits, or -1.
constexpr int decimalValue(std::string_view field) {
    if (field.empty()) return -1;
    int value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

struct Fields {
    std::array<std::string_view, 5> field{};
    int count = 0; // up to 5; more fields count as 5
};

constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

constexpr Fields splitFields(std::string_view line) {
    Fields f;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && isSpace(line[at])) ++at;
        if (at == line.size()) break;
        size_t end = at;
        while (end < line.size() && !isSpace(line[end])) ++end;
        if (f.count < 5) f.field[static_cast<size_t>(f.count)] = line.substr(at, end - at);
        f.count = f.count < 5 ? f.count + 1 : 5;
        at = end;
    }
    return f;
}

struct Cell {
    int note = kNoNote;
    int octave = 0;
    int instrument = 0;
    int effect = 0;
};

constexpr TextFault readNote(std::string_view field, Cell& cell) {
    if (field == "---") return TextFault::none;
    if (field.size() != 3 || field[2] < '0' || field[2] > '7') return TextFault::badNote;
    for (size_t n = 0; n < kNoteNames.size(); ++n)
        if (field.substr(0, 2) == kNoteNames[n]) {
            cell.note = static_cast<int>(n);
            cell.octave = field[2] - '0';
            return TextFault::none;
        }
    return TextFault::badNote;
}

constexpr TextFault readInstrument(std::string_view field, Cell& cell) {
    if (field == "..") return TextFault::none;
    const int value = field.size() == 2 ? hexValue(field) : -1;
    if (value < 1 || value > 15) return TextFault::badInstrument;
    cell.instrument = value;
    return TextFault::none;
}

constexpr TextFault readEffect(std::string_view field, Cell& cell) {
    if (field == "...") return TextFault::none;
    const int value = field.size() == 3 ? hexValue(field) : -1;
    if (value < 0) return TextFault::badEffect;
    cell.effect = value;
    return TextFault::none;
}

} // namespace tracker_detail

template <size_t Tracks> constexpr TrackerText<Tracks> parseTrackerText(std::string_view text) {
    using namespace tracker_detail;
    TrackerText<Tracks> result;
    int track = -1; // track being read
    int rows = 0;   // rows read into it
    int lineNumber = 0;
    auto fail = [&](TextFault fault) {
        if (result.fault == TextFault::none) {
            result.fault = fault;
            result.line = lineNumber;
        }
    };
    size_t at = 0;
    while (at <= text.size() && result.fault == TextFault::none) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        if (const size_t comment = line.find(';'); comment != std::string_view::npos)
            line = line.substr(0, comment);
        const Fields f = splitFields(line);
        if (f.count == 0) continue;

        if (f.field[0] == "track") {
            if (track >= 0 && rows < kRowsPerTrack)
                fail(TextFault::tooFewRows);
            else if (track + 1 >= static_cast<int>(Tracks))
                fail(TextFault::tooManyTracks);
            else if (f.count != 2 || decimalValue(f.field[1]) != track + 1)
                fail(TextFault::trackOutOfOrder);
            ++track;
            rows = 0;
            continue;
        }
        if (track < 0) {
            fail(TextFault::rowBeforeFirstTrack);
            continue;
        }
        if (rows == kRowsPerTrack) {
            fail(TextFault::tooManyRows);
            continue;
        }
        if (f.count != 4) {
            fail(TextFault::badRowLine);
            continue;
        }
        if (f.field[0].size() != 2 || decimalValue(f.field[0]) != rows) {
            fail(TextFault::rowNumberWrong);
            continue;
        }
        Cell cell;
        for (const TextFault fault :
             {readNote(f.field[1], cell), readInstrument(f.field[2], cell), readEffect(f.field[3], cell)})
            if (fault != TextFault::none) fail(fault);
        result.cells[static_cast<size_t>(track)][static_cast<size_t>(rows)] =
            packCell(cell.note, cell.octave, cell.instrument, cell.effect);
        ++rows;
    }
    if (result.fault == TextFault::none) {
        if (track >= 0 && rows < kRowsPerTrack)
            fail(TextFault::tooFewRows);
        else if (track + 1 < static_cast<int>(Tracks))
            fail(TextFault::missingTracks);
    }
    return result;
}

// Instantiated with a parse's fault and line: a malformed text stops the build, and the
// compiler's message names the fault and the line as this template's arguments.
template <TextFault Fault, int Line> struct TrackerTextCheck {
    static_assert(Fault == TextFault::none,
                  "malformed tracker text: the fault and its line are the arguments of TrackerTextCheck");
    static constexpr bool ok = true;
};

} // namespace gm::sections
