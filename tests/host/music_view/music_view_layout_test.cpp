/*
 * Checks the layout worked out for the music view's picture against a table of sizes, channel
 * counts and kinds. One parameterised test lays out each entry, compares the text scale, cell
 * format and columns chosen with the entry's, then checks by plain geometry that the parts stay on
 * the canvas, keep clear of each other and have room for their text. Full views return early; only
 * the scopes kind goes on to the checks of its one-row pattern.
 */
#include "host/music_view/music_view_layout.h"

#include <gtest/gtest.h>

#include "tests/support/case_name.h"

namespace gm {
namespace {

// Shared edges count as inside, since x + width is one past the last pixel: a rectangle is inside
// itself.
bool inside(PixelRect inner, PixelRect outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}
// The ranges are half open, so rectangles that only touch do not overlap: with a at x 0, 10 wide,
// and b at x 10, the test 10 < 10 fails.
bool overlap(PixelRect a, PixelRect b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// One layout to ask for and what is expected of it: the width, height, channels and kind go in,
// the text scale, columns, format and side are compared with the result. The kind comes last with
// a default, so entries for full views leave it off.
struct Size {
    const char* name;
    int width, height, channels;
    int textScale;
    int columns; // of scope panels
    CellFormat format;
    bool beside; // the pattern beside the scopes rather than below
    MusicViewKind kind = MusicViewKind::Full;
};

class MusicViewLayoutAtSize : public ::testing::TestWithParam<Size> {};

TEST_P(MusicViewLayoutAtSize, PlacesEveryPartInsideWithoutOverlap) {
    const Size& size = GetParam();
    const MusicViewLayout layout = layoutMusicView(size.width, size.height, size.channels, size.kind);
    const PixelRect canvas{0, 0, size.width, size.height};
    EXPECT_EQ(layout.textScale, size.textScale);
    EXPECT_EQ(layout.cellFormat, size.format);
    // Stops the test on a mismatch, as the loops below index the panels up to this count.
    ASSERT_EQ(layout.panelCount, size.channels);
    int columns = 0;
    for (int i = 0; i < layout.panelCount; ++i) {
        const PixelRect panel = layout.panels[static_cast<size_t>(i)];
        EXPECT_TRUE(inside(panel, canvas)) << i;
        EXPECT_FALSE(overlap(panel, layout.pattern)) << i;
        EXPECT_GE(panel.height, 8 * layout.textScale + 20) << "room for the label and a wave";
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(overlap(panel, layout.panels[static_cast<size_t>(j)])) << i << j;
        // Panels level with the first form the top row, so counting them, the first included,
        // gives the columns.
        if (panel.y == layout.panels[0].y) ++columns;
    }
    EXPECT_EQ(columns, size.columns);
    EXPECT_TRUE(inside(layout.pattern, canvas));
    // A pattern below the scopes starts at x 0, so an x above 0 means it is beside them.
    EXPECT_EQ(layout.pattern.x > 0, size.beside);
    // The pattern's lines fit across it, and it has room for a good many rows.
    const PatternGeometry& g = layout.patternGeometry;
    EXPECT_GE(g.rowNumberX, layout.pattern.x);
    EXPECT_LE(g.rowNumberX + patternWidthPx(layout.cellFormat, size.channels, g.charPx, g.gapPx),
              layout.pattern.x + layout.pattern.width);
    // Each cell's pitch includes the gap after it; the last cell's gap is taken off so that both
    // sides give the right end of the line.
    EXPECT_EQ(g.firstCellX + size.channels * g.cellPitchPx - g.gapPx,
              g.rowNumberX + patternWidthPx(layout.cellFormat, size.channels, g.charPx, g.gapPx));
    EXPECT_LE(g.firstRowY + g.rowLines * g.lineHeightPx, layout.pattern.y + layout.pattern.height);
    // Each label's first 12 characters fit its panel.
    for (int i = 0; i < layout.panelCount; ++i)
        EXPECT_GE(layout.panels[static_cast<size_t>(i)].width - 4 * layout.textScale, 12 * g.charPx) << i;
    if (size.kind == MusicViewKind::Full) {
        EXPECT_GE(g.rowLines, layout.textScale > 1 ? 16 : 12);
        EXPECT_GE(g.headerY, layout.pattern.y);
        return;
    }
    // The scopes alone: the row heard along the bottom, the full width, under the channels'
    // numbers, with no header.
    EXPECT_EQ(g.rowLines, 1);
    EXPECT_EQ(g.headerY, -1);
    EXPECT_EQ(layout.pattern,
              (PixelRect{0, size.height - layout.pattern.height, size.width, layout.pattern.height}));
    // The bar takes at most an eighth of the height: 135 pixels of 1080, or 67 of 540.
    EXPECT_LE(8 * layout.pattern.height, size.height);
    for (int i = 0; i < layout.panelCount; ++i)
        EXPECT_LE(layout.panels[static_cast<size_t>(i)].y + layout.panels[static_cast<size_t>(i)].height,
                  layout.pattern.y);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, MusicViewLayoutAtSize,
    ::testing::Values(
        Size{"recording_side_panel_480x1080", 480, 1080, 6, 1, 1, CellFormat::Short, false},
        Size{"small_side_panel_320x400", 320, 400, 6, 1, 2, CellFormat::NoteInstrument, false},
        Size{"large_side_panel_960x1080", 960, 1080, 6, 2, 2, CellFormat::Short, false},
        // The page's panel beside the picture on a 2560-pixel screen: twice the text.
        Size{"page_panel_921x1386", 921, 1386, 6, 2, 2, CellFormat::Packed, false},
        Size{"view_alone_1280x960", 1280, 960, 6, 2, 2, CellFormat::Full, false},
        Size{"view_alone_1920x1080", 1920, 1080, 6, 3, 1, CellFormat::Packed, true},
        Size{"view_alone_2560x1440", 2560, 1440, 6, 4, 1, CellFormat::Packed, true},
        Size{"nine_channels_480x1080", 480, 1080, 9, 1, 2, CellFormat::NoteInstrument, false},
        Size{"scopes_1920x1080", 1920, 1080, 6, 4, 2, CellFormat::Short, false, MusicViewKind::Scopes},
        Size{"scopes_960x540", 960, 540, 6, 2, 2, CellFormat::Short, false, MusicViewKind::Scopes},
        Size{"scopes_nine_channels_1920x1080", 1920, 1080, 9, 3, 2, CellFormat::Packed, false,
             MusicViewKind::Scopes}),
    CaseName());

} // namespace
} // namespace gm
