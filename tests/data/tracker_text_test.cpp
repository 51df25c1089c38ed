/*
 * Checks the parser that turns tracker text into packed cells, both for the cells it yields and
 * for the fault and line number it reports. Most cases start from one well-formed text of two
 * tracks built by twoTracks and change a single spot, so the expected line numbers all rest on
 * that text's layout. The last checks run in the compiler, where a failure stops the build.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "data/tracker_text.h"

namespace gm::sections {
namespace {

// An empty row line: "07 --- .. ...".
std::string emptyRow(int row) {
    // The row number has two digits even below 10; the parser refuses a bare \"5\".
    std::string line(1, static_cast<char>('0' + row / 10));
    line += static_cast<char>('0' + row % 10);
    line += " --- .. ...\n";
    return line;
}

// A text of two tracks: the given line as track 0's row 0, every other row empty.
std::string twoTracks(std::string_view rowZero) {
    std::string text = "; a comment line\n\ntrack 0   ; first\n";
    text += rowZero;
    text += '\n';
    for (int row = 1; row < 64; ++row) text += emptyRow(row);
    text += "track 1\n";
    for (int row = 0; row < 64; ++row) text += emptyRow(row);
    return text;
}

TEST(TrackerText, CellsPackAsTheStreamStoresThem) {
    struct Case {
        const char* row;
        PackedCell cell;
    };
    // The first byte is note * 16 + octave * 2, and no note is 12, hence 192. The second is
    // instrument * 16 plus the effect type, the third the parameter: \"C-1 03 250\" gives 2, 3 *
    // 16 + 2 = 50 and 50h = 80.
    const Case cases[] = {
        {"00 --- .. ...", {192, 0, 0}},
        {"00 --- .. C00", {192, 12, 0}},
        {"00 C-2 01 F03", {4, 31, 3}},
        {"00 C-1 03 250", {2, 50, 80}},
        {"00 C-2 05 C3C   ; with a comment", {4, 92, 60}},
        {"00 --- .. B08", {192, 11, 8}},
        {"00 B-7 0F 047", {11 * 16 + 14, 0xF0, 0x47}},
        {"00 G#3 0a e6f", packCell(8, 3, 10, 0xE6F)}, // hex digits in either case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const auto parsed = parseTrackerText<2>(twoTracks(c.row));
        ASSERT_EQ(parsed.fault, TextFault::none);
        EXPECT_EQ(parsed.cells[0][0], c.cell);
        // The row after it must stay empty, so a cell cannot spill into its neighbour.
        EXPECT_EQ(parsed.cells[0][1], kEmptyCell);
    }
}

TEST(TrackerText, FaultsNameTheirLine) {
    struct Case {
        std::string text;
        TextFault fault;
        int line;
    };
    const std::string good = twoTracks("00 --- .. ...");
    auto replaced = [&](std::string_view from, std::string_view to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const Case cases[] = {
        {good, TextFault::none, 0},
        {std::string("00 C-2 01 F03\n").append(good), TextFault::rowBeforeFirstTrack, 1},
        {replaced("track 1", "track 2"), TextFault::trackOutOfOrder, 68},
        {good + "track 2\n", TextFault::tooManyTracks, 133},
        {replaced("63 --- .. ...\ntrack 1", "track 1"), TextFault::tooFewRows, 67},
        {replaced("track 1", "64 --- .. ...\ntrack 1"), TextFault::tooManyRows, 68},
        {replaced("05 --- .. ...", "06 --- .. ..."), TextFault::rowNumberWrong, 9},
        {replaced("05 --- .. ...", "5 --- .. ..."), TextFault::rowNumberWrong, 9},
        {replaced("05 --- .. ...", "05 --- .."), TextFault::badRowLine, 9},
        {replaced("05 --- .. ...", "05 --- .. ... 12"), TextFault::badRowLine, 9},
        {replaced("05 --- .. ...", "05 E#2 .. ..."), TextFault::badNote, 9},
        {replaced("05 --- .. ...", "05 C-8 .. ..."), TextFault::badNote, 9},
        {replaced("05 --- .. ...", "05 C2 .. ..."), TextFault::badNote, 9},
        {replaced("05 --- .. ...", "05 c-2 .. ..."), TextFault::badNote, 9},
        {replaced("05 --- .. ...", "05 C-2 00 ..."), TextFault::badInstrument, 9},
        {replaced("05 --- .. ...", "05 C-2 1 ..."), TextFault::badInstrument, 9},
        {replaced("05 --- .. ...", "05 C-2 10 ..."), TextFault::badInstrument, 9},
        {replaced("05 --- .. ...", "05 --- .. C0"), TextFault::badEffect, 9},
        {replaced("05 --- .. ...", "05 --- .. G00"), TextFault::badEffect, 9},
        {good.substr(0, good.find("track 1")), TextFault::missingTracks, 68},
        {good.substr(0, good.rfind("63 --- .. ...")), TextFault::tooFewRows, 132},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        const auto parsed = parseTrackerText<2>(c.text);
        EXPECT_EQ(parsed.fault, c.fault);
        EXPECT_EQ(parsed.line, c.line);
    }
}

// The parser runs at compile time: this is how the song text is read.
constexpr std::string_view kOneTrack = "track 0\n"
                                       "00 C-2 01 F03\n"
                                       "01 --- .. 037\n";
static_assert(parseTrackerText<1>(kOneTrack).fault == TextFault::tooFewRows);
static_assert(parseTrackerText<1>(kOneTrack).line == 4);

} // namespace
} // namespace gm::sections
