#include "host/music_view/music_view_layout.h"

#include <algorithm>

namespace gm {

namespace {

constexpr int kMaxTextScale = 4;
constexpr double kPanelAspect = 3.0;
constexpr int kMarginChars = 1; // half a character each side of the pattern, at least
constexpr int kLeastRows = 16;  // the pattern's rows at the least, before the text grows
constexpr int kLabelChars = 12; // "1 C-2 I1 V64": a label's channel, note, instrument and volume
// The row heard along the bottom of the scopes alone: the channels' numbers and the row.
constexpr int kHeardRowLines = 2;

struct PatternFit {
    CellFormat format = CellFormat::Note;
    int gapPx = 0;
};

// The widest notation whose lines fit in `width`, with a character between channels where that
// fits and half of one otherwise; the narrowest when none does.
PatternFit widestFitting(int width, int channels, int scale) {
    const int charPx = 8 * scale;
    // The format is the outer loop, so a wider notation with half a gap beats a narrower one with
    // a full gap. Six channels at scale 1 in 480 pixels: Short with 4-pixel gaps takes 16 + 6 * (4
    // + 72) = 472, and the margin of 8 just fits.
    for (CellFormat format : kCellFormatsWidestFirst)
        for (int gapPx : {charPx, charPx / 2})
            if (patternWidthPx(format, channels, charPx, gapPx) + kMarginChars * charPx <= width)
                return {format, gapPx};
    return {CellFormat::Note, charPx / 2};
}

// How far a panel's shape is from the one wanted, by ratio, whichever way.
double aspectMiss(int width, int height) {
    // A panel without area gets a huge miss, so a grid with real panels wins, and nothing is
    // divided by zero.
    if (width <= 0 || height <= 0) return 1e9;
    const double aspect = static_cast<double>(width) / static_cast<double>(height);
    // 1 is a perfect shape, and the miss grows either way: 6 to 1 and 1.5 to 1 both give 2.
    return std::max(aspect / kPanelAspect, kPanelAspect / aspect);
}

void placePanels(MusicViewLayout& layout, PixelRect area, int count) {
    layout.panelCount = count;
    if (count <= 0) return;
    int bestColumns = 1;
    double bestMiss = 0.0;
    for (int columns = 1; columns <= count; ++columns) {
        const int rows = (count + columns - 1) / columns;
        const double miss = aspectMiss(area.width / columns, area.height / rows);
        // On a tie the grid with fewer columns stays. Six panels in 480 x 264: one column misses
        // by 3.64, two (240 x 88) by 1.1, three (160 x 132) by 2.48, so two are taken.
        if (columns == 1 || miss < bestMiss) {
            bestMiss = miss;
            bestColumns = columns;
        }
    }
    const int rows = (count + bestColumns - 1) / bestColumns;
    const int gap = layout.textScale;
    for (int i = 0; i < count; ++i) {
        const int column = i % bestColumns, row = i / bestColumns;
        // Multiplying before dividing makes one panel's right edge the next one's left, with no
        // pixels lost to rounding: 100 pixels in 3 columns have edges at 0, 33, 66 and 100.
        const int x0 = area.x + column * area.width / bestColumns;
        const int x1 = area.x + (column + 1) * area.width / bestColumns;
        const int y0 = area.y + row * area.height / rows;
        const int y1 = area.y + (row + 1) * area.height / rows;
        layout.panels[static_cast<size_t>(i)] = {x0 + gap, y0 + gap, x1 - x0 - 2 * gap, y1 - y0 - 2 * gap};
    }
}

void placePattern(MusicViewLayout& layout, PixelRect area, int channels, bool header) {
    layout.pattern = area;
    const PatternFit fit = widestFitting(area.width, channels, layout.textScale);
    layout.cellFormat = fit.format;
    PatternGeometry& g = layout.patternGeometry;
    const int s = layout.textScale;
    g.charPx = 8 * s;
    g.lineHeightPx = 10 * s;
    g.gapPx = fit.gapPx;
    g.cellWidthPx = cellChars(layout.cellFormat) * g.charPx;
    g.cellPitchPx = g.cellWidthPx + g.gapPx;
    const int lineWidth = patternWidthPx(layout.cellFormat, channels, g.charPx, g.gapPx);
    g.rowNumberX = area.x + std::max((area.width - lineWidth) / 2, 0);
    g.firstCellX = g.rowNumberX + 2 * g.charPx + g.gapPx;
    g.headerY = header ? area.y + s : -1;
    g.channelNumbersY = header ? g.headerY + g.lineHeightPx : area.y + s;
    g.firstRowY = g.channelNumbersY + g.lineHeightPx;
    g.rowLines = std::max((area.y + area.height - g.firstRowY) / g.lineHeightPx, 0);
}

// The layout with the text at scale `s`.
MusicViewLayout layoutAt(int width, int height, int channels, MusicViewKind kind, int s) {
    MusicViewLayout layout;
    layout.width = width;
    layout.height = height;
    layout.kind = kind;
    layout.textScale = s;
    if (kind == MusicViewKind::Scopes) {
        const int strip = std::min(kHeardRowLines * 10 * s + 2 * s, height);
        placePanels(layout, {0, 0, width, height - strip}, channels);
        placePattern(layout, {0, height - strip, width, strip}, channels, false);
        return layout;
    }
    if (2 * width >= 3 * height) {
        // The pattern at its widest notation, up to three fifths of the picture; the scopes take
        // the rest.
        const int patternWidth =
            std::min(patternWidthPx(CellFormat::Full, channels, 8 * s, 8 * s) + 2 * 8 * s, width * 3 / 5);
        placePanels(layout, {0, 0, width - patternWidth, height}, channels);
        placePattern(layout, {width - patternWidth, 0, patternWidth, height}, channels, true);
    } else {
        const int scopesHeight = height * 11 / 20;
        placePanels(layout, {0, 0, width, scopesHeight}, channels);
        placePattern(layout, {0, scopesHeight, width, height - scopesHeight}, channels, true);
    }
    return layout;
}

// Whether the text at the layout's scale leaves each part its room (see the header).
bool roomy(const MusicViewLayout& layout, int channels) {
    const int s = layout.textScale;
    const PatternGeometry& g = layout.patternGeometry;
    if (layout.cellFormat > CellFormat::Packed ||
        patternWidthPx(layout.cellFormat, channels, g.charPx, g.gapPx) + kMarginChars * g.charPx >
            layout.pattern.width)
        return false;
    if (layout.kind == MusicViewKind::Full ? g.rowLines < kLeastRows
                                           : 8 * layout.pattern.height > layout.height)
        return false;
    for (int i = 0; i < layout.panelCount; ++i) {
        const PixelRect panel = layout.panels[static_cast<size_t>(i)];
        // The label and its insets, and a wave at least twice the label's height.
        if (panel.width - 4 * s < kLabelChars * 8 * s || panel.height < 3 * 8 * s + 6 * s) return false;
    }
    return true;
}

} // namespace

int patternWidthPx(CellFormat format, int channels, int charPx, int gapPx) {
    return 2 * charPx + channels * (gapPx + charPx * cellChars(format));
}

MusicViewLayout layoutMusicView(int width, int height, int channels, MusicViewKind kind) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    for (int s = kMaxTextScale; s > 1; --s) {
        MusicViewLayout layout = layoutAt(width, height, channels, kind, s);
        if (roomy(layout, channels)) return layout;
    }
    return layoutAt(width, height, channels, kind, 1);
}

} // namespace gm
