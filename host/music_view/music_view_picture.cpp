/*
 * Paints one picture back to front: drawMusicView clears the canvas, draws a scope panel for each
 * slot that both the layout and the scene have, then the pattern. The slot number k chooses the
 * place (a panel, a column of cells), while scene.shown.channel[k] names the channel whose state,
 * window, colour and cells go there. Within a panel and the pattern too, later drawing covers
 * earlier, so frames, bars and rules come before the waves and text.
 */
#include "host/music_view/music_view_picture.h"

#include <algorithm>

#include "host/music_view/channel_label.h"
#include "host/music_view/pattern_view.h"
#include "host/music_view/scope_trace.h"

namespace gm {

namespace {

constexpr uint8_t kBackground = kVgaBlack;
constexpr uint8_t kFrameColor = kVgaDarkGray;
constexpr uint8_t kCentreLineColor = kVgaDarkGray;
constexpr uint8_t kHeardBarColor = kVgaBlue;
constexpr uint8_t kSeparatorColor = kVgaDarkGray;

// Draws the frame and label, then asks scopeTrace for the wave's offsets and joins the points with
// lines. A panel with a side of 4 pixels or less is left undrawn, and one too small for a trace
// keeps only its frame and label.
void drawScopePanel(const Rgb24Canvas& canvas, const MusicViewLayout& layout, PixelRect panel, int channel,
                    const MusicViewScene& scene) {
    if (panel.width <= 4 || panel.height <= 4) return;
    const int s = layout.textScale;
    drawFrame(canvas, panel, kFrameColor);
    const int inset = 2 * s;
    const int charPx = 8 * s;
    const TextRun label = channelLabel(channel, (*scene.channels)[static_cast<size_t>(channel)],
                                       (panel.width - 2 * inset) / charPx);
    drawText(canvas, panel.x + inset, panel.y + inset, label, s, panel.width - 2 * inset);

    const PixelRect trace = scopeTraceRect(layout, panel);
    if (trace.width <= 1 || trace.height <= 2) return;
    // In a trace 40 high the centre is row 20 and the half height 19, so offsets of -19 to 19 land
    // on rows 1 to 39, within the trace.
    const int centreY = trace.y + trace.height / 2;
    const int halfHeight = (trace.height - 1) / 2;
    fillRect(canvas, {trace.x, centreY, trace.width, 1}, kCentreLineColor);

    std::array<int16_t, kMaxScopePoints> points{};
    const int count = std::min(trace.width, kMaxScopePoints);
    scopeTrace(*scene.history, channel, scene.windows[static_cast<size_t>(channel)], halfHeight,
               std::span<int16_t>(points.data(), static_cast<size_t>(count)));
    const uint8_t color = channelColor(channel);
    std::array<int, kMaxScopePoints> xs{}, ys{};
    for (int i = 0; i < count; ++i) {
        // Up to 1000 columns, each has a point of its own. In a trace 1500 wide, point i goes to
        // column i * 1499 / 999, so the last one, 999, still lands on column 1499.
        xs[static_cast<size_t>(i)] =
            trace.x +
            (count > 1 ? static_cast<int>(static_cast<int64_t>(i) * (trace.width - 1) / (count - 1)) : 0);
        ys[static_cast<size_t>(i)] = centreY + points[static_cast<size_t>(i)];
    }
    if (scene.lineWidthPx > 1) {
        // The panel's inside, the frame left clear.
        const PixelRect inside{panel.x + 1, trace.y, panel.width - 2, trace.height};
        drawSmoothPolyline(canvas, inside, std::span<const int>(xs.data(), static_cast<size_t>(count)),
                           std::span<const int>(ys.data(), static_cast<size_t>(count)), scene.lineWidthPx,
                           color);
        return;
    }
    for (int i = 1; i < count; ++i)
        drawLine(canvas, xs[static_cast<size_t>(i - 1)], ys[static_cast<size_t>(i - 1)],
                 xs[static_cast<size_t>(i)], ys[static_cast<size_t>(i)], color);
}

void drawPattern(const Rgb24Canvas& canvas, const MusicViewLayout& layout, const MusicViewScene& scene) {
    const PatternGeometry& g = layout.patternGeometry;
    const PixelRect area = layout.pattern;
    if (area.width <= 0 || area.height <= 0) return;
    const int s = layout.textScale;
    const int right = area.x + area.width;
    const Song& song = *scene.song;
    if (g.headerY >= 0)
        drawText(canvas, g.rowNumberX, g.headerY, patternHeader(song, scene.heard), s, right - g.rowNumberX);

    const int count = scene.shown.count;
    for (int k = 0; k < count; ++k) {
        const int channel = scene.shown.channel[static_cast<size_t>(k)];
        TextRun number;
        number.append(static_cast<char>('1' + channel), channelColor(channel));
        const int x = g.firstCellX + k * g.cellPitchPx;
        drawText(canvas, x, g.channelNumbersY, number, s, right - x);
    }

    const PatternWindow window = patternWindow(scene.heard, g.rowLines);
    // The bar goes in before the text, which paints only its lit pixels. It starts one font pixel
    // above the text: with 10-pixel lines at scale 1, the 8-pixel glyphs get one row of blue above
    // and one below.
    if (window.highlight && g.rowLines > 0)
        fillRect(canvas,
                 {area.x, g.firstRowY + window.heardLine * g.lineHeightPx - s, area.width, g.lineHeightPx},
                 kHeardBarColor);
    // Thin rules in the gaps: after the row numbers and between channels.
    const int rulesTop = g.firstRowY - s;
    const int rulesHeight = g.rowLines * g.lineHeightPx;
    for (int k = 0; k < count; ++k) {
        const int x = g.firstCellX + k * g.cellPitchPx - g.gapPx / 2 - 1;
        // fillRect clips to the canvas, not to the pattern's area, hence the test.
        if (x < right) fillRect(canvas, {x, rulesTop, 1, rulesHeight}, kSeparatorColor);
    }
    for (int line = 0; line < window.lines; ++line) {
        const int row = rowOnLine(window, line);
        if (row < 0) continue;
        const int y = g.firstRowY + line * g.lineHeightPx;
        TextRun number;
        appendRowNumber(number, row, window.highlight && line == window.heardLine);
        drawText(canvas, g.rowNumberX, y, number, s, right - g.rowNumberX);
        for (int k = 0; k < count; ++k) {
            const int channel = scene.shown.channel[static_cast<size_t>(k)];
            TextRun cell;
            appendCell(cell, patternCell(song, window.orderPos, channel, row), layout.cellFormat);
            const int x = g.firstCellX + k * g.cellPitchPx;
            drawText(canvas, x, y, cell, s, right - x);
        }
    }
}

} // namespace

// An inset goes above the label, another between it and the trace, and a third below the trace: at
// scale 1 a 160 x 54 panel at (0, 0) gives {2, 12, 156, 40}. A small panel can give a negative
// size, which drawScopePanel tests for before it uses the trace.
PixelRect scopeTraceRect(const MusicViewLayout& layout, PixelRect panel) {
    const int inset = 2 * layout.textScale;
    const int charPx = 8 * layout.textScale;
    return {panel.x + inset, panel.y + 2 * inset + charPx, panel.width - 2 * inset,
            panel.height - 3 * inset - charPx};
}

void drawMusicView(const Rgb24Canvas& canvas, const MusicViewLayout& layout, const MusicViewScene& scene) {
    clearCanvas(canvas, kBackground);
    for (int k = 0; k < layout.panelCount && k < scene.shown.count; ++k)
        drawScopePanel(canvas, layout, layout.panels[static_cast<size_t>(k)],
                       scene.shown.channel[static_cast<size_t>(k)], scene);
    drawPattern(canvas, layout, scene);
}

} // namespace gm
