// Where each part of the music view goes in a picture of a given size: the scope panels in a
// grid (as many columns as bring each panel nearest three times as wide as it is tall) and the
// pattern below them, or beside them in a picture at least half again as wide as it is tall; or,
// for the scopes alone, the panels filling the picture above the row heard along its bottom
// (the channels' numbers over their cells, the row on its bar). The text is the ROM font at the
// largest whole scale (up to 4) at which the pattern's lines still fit across their room in a
// notation that keeps note, instrument and effect (packed, "C#41C20", or wider), the pattern
// keeps 16 rows, the row heard along the bottom takes at most an eighth of the picture, and each
// label keeps its first 12 characters ("1 C-2 I1 V64"): for six channels, 1 in a 480-pixel panel,
// 2 from 784 pixels across, 3 from 1152, 4 from 1536. The pattern's cells take the widest notation that fits
// (pattern_text.h), a character apart where that fits and half a character otherwise: at 480 pixels wide, six
// channels in the short one ("C#4 1 C20") half a character apart.
#pragma once

#include <array>

#include "host/music_view/pattern_text.h"
#include "host/music_view/rgb_canvas.h"
#include "machine/fm/fm_chip.h"

namespace gm {

struct PatternGeometry {
    int lineHeightPx = 10;
    int charPx = 8;
    int gapPx = 4; // before each channel's cells
    int cellWidthPx = 0;
    int rowNumberX = 0;  // left end of the row numbers
    int firstCellX = 0;  // left end of the first channel's cells
    int cellPitchPx = 0; // from one channel's cells to the next's
    int headerY = 0;     // the header line (-1: none), then the channels' numbers, then the rows
    int channelNumbersY = 0;
    int firstRowY = 0;
    int rowLines = 0;
};

// The whole view, or its scopes with the row heard.
enum class MusicViewKind : uint8_t { Full, Scopes };

struct MusicViewLayout {
    int width = 0, height = 0;
    MusicViewKind kind = MusicViewKind::Full;
    int textScale = 1;
    int panelCount = 0;
    std::array<PixelRect, kFmChannels> panels{};
    PixelRect pattern{};
    CellFormat cellFormat = CellFormat::Full;
    PatternGeometry patternGeometry{};
};

// The pixels the pattern's lines take across: the row numbers, then for each of `channels`
// channels a gap and its cells in `format`.
int patternWidthPx(CellFormat format, int channels, int charPx, int gapPx);
MusicViewLayout layoutMusicView(int width, int height, int channels,
                                MusicViewKind kind = MusicViewKind::Full);

} // namespace gm
