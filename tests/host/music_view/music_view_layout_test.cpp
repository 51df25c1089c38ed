/*
 * Checks where the music view puts its scope panels and its pattern on canvases of several sizes.
 * Each case gives a size and channel count to layoutMusicView and compares the chosen text scale,
 * cell format and arrangement with the expected ones. The remaining checks are relations between
 * rectangles, so they hold for every case and need no exact pixel positions.
 */
#include "host/music_view/music_view_layout.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

namespace gm {
namespace {

// Shared edges count as inside: a panel may reach right to the canvas border.
bool inside(PixelRect inner, PixelRect outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}
// The comparisons are strict, so rectangles that only touch do not overlap. One from x 0 to 100
// and one starting at x 100 are neighbours.
bool overlap(PixelRect a, PixelRect b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

struct Size {
    const char* name;
    int width, height, channels;
    int textScale;
    int columns; // of scope panels
    CellFormat format;
    bool beside; // the pattern beside the scopes rather than below
};

class MusicViewLayoutAtSize : public ::testing::TestWithParam<Size> {};

TEST_P(MusicViewLayoutAtSize, PlacesEveryPartInsideWithoutOverlap) {
    const Size& size = GetParam();
    const MusicViewLayout layout = layoutMusicView(size.width, size.height, size.channels);
    const PixelRect canvas{0, 0, size.width, size.height};
    EXPECT_EQ(layout.textScale, size.textScale);
    EXPECT_EQ(layout.cellFormat, size.format);
    ASSERT_EQ(layout.panelCount, size.channels);
    int columns = 0;
    for (int i = 0; i < layout.panelCount; ++i) {
        const PixelRect panel = layout.panels[static_cast<size_t>(i)];
        EXPECT_TRUE(inside(panel, canvas)) << i;
        EXPECT_FALSE(overlap(panel, layout.pattern)) << i;
        // The label is one line of 8 pixels times the text scale, which leaves at least 20 pixels
        // for the wave: 28 in all at scale 1, 36 at scale 2.
        EXPECT_GE(panel.height, 8 * layout.textScale + 20) << "room for the label and a wave";
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(overlap(panel, layout.panels[static_cast<size_t>(j)])) << i << j;
        // Panels with the same top as the first one form the top row, so counting them gives the
        // number of columns.
        if (panel.y == layout.panels[0].y) ++columns;
    }
    EXPECT_EQ(columns, size.columns);
    EXPECT_TRUE(inside(layout.pattern, canvas));
    // A pattern below the scopes starts at the canvas's left edge; only one placed beside them has
    // an x above 0.
    EXPECT_EQ(layout.pattern.x > 0, size.beside);
    // The pattern's lines fit across it, and it has room for a good many rows.
    const PatternGeometry& g = layout.patternGeometry;
    EXPECT_GE(g.rowNumberX, layout.pattern.x);
    EXPECT_LE(g.rowNumberX + patternWidthPx(layout.cellFormat, size.channels, g.charPx, g.gapPx),
              layout.pattern.x + layout.pattern.width);
    // The pitch of a cell includes the gap after it, but the last cell has none, so one gap is
    // taken off. The cells must then end exactly where the full line does, counted from the row
    // number.
    EXPECT_EQ(g.firstCellX + size.channels * g.cellPitchPx - g.gapPx,
              g.rowNumberX + patternWidthPx(layout.cellFormat, size.channels, g.charPx, g.gapPx));
    EXPECT_GE(g.rowLines, 12);
    EXPECT_LE(g.firstRowY + g.rowLines * g.lineHeightPx, layout.pattern.y + layout.pattern.height);
}

// The cases show the trade-offs: at 480x1080, going from six to nine channels takes two columns
// instead of one and shortens the cells to NoteInstrument. Of these sizes only 1920x1080 has the
// pattern beside the scopes, which then stand in a single column.
INSTANTIATE_TEST_SUITE_P(
    Sizes, MusicViewLayoutAtSize,
    ::testing::Values(Size{"recording_side_panel_480x1080", 480, 1080, 6, 1, 1, CellFormat::Short, false},
                      Size{"small_side_panel_320x400", 320, 400, 6, 1, 2, CellFormat::NoteInstrument, false},
                      Size{"large_side_panel_960x1080", 960, 1080, 6, 2, 2, CellFormat::Short, false},
                      Size{"view_alone_1280x960", 1280, 960, 6, 2, 2, CellFormat::Full, false},
                      Size{"view_alone_1920x1080", 1920, 1080, 6, 2, 1, CellFormat::Full, true},
                      Size{"nine_channels_480x1080", 480, 1080, 9, 1, 2, CellFormat::NoteInstrument, false}),
    CaseName());

} // namespace
} // namespace gm
