/*
 * Draws the music view from made-up channel samples and checks the pixels. A run pushes each
 * frame's samples and then draws up to that frame's end, with the same song, heard row and channel
 * states throughout, so that equal runs must give equal bytes. Checksums pin whole pictures at
 * several sizes, while the other tests look at single properties: line blending, redrawing and
 * resetting, keeping within a panel, and where the wave and the row bar lie.
 */
#include "host/music_view/music_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tests/host/music_view/built_in_song.h"
#include "tests/support/case_name.h"

namespace gm {
namespace {

using testing::builtInSong;

constexpr int kFrames = 12;

// The sample count at which a frame ends. It multiplies before dividing, so the rounding of one
// frame is not carried into the next, and one frame's end is exactly the next one's start.
int64_t frameEnd(int frame) { return int64_t{frame} * kFmSampleRateHz / 70; }

// Integer waves only, so that the pictures' bytes are the same wherever they are made: square,
// saw and triangle at a few periods, one channel silent, the seventh to ninth as the song has
// them (silent and not shown).
FmChannelFrame syntheticFrame(int64_t n) {
    FmChannelFrame f{};
    const int64_t periods[6] = {964, 368, 189, 437, 0, 113};
    for (size_t c = 0; c < 6; ++c) {
        const int64_t period = periods[c];
        // A period of 0 marks the silent channel: its sample stays 0 from the initialiser, and the
        // remainder below never divides by zero.
        if (period == 0) continue;
        const int64_t phase = n % period;
        // The wave goes by the channel index modulo 3: 0 and 3 are squares, 1 a saw (4 would be
        // one but is silent), 2 and 5 triangles.
        switch (c % 3) {
        case 0: f[c] = phase < period / 2 ? 2500 : -1800; break;
        // Rises from -2500 to just under 2500 over a period: with 368, phase 367 gives 4986 - 2500
        // = 2486.
        case 1: f[c] = static_cast<int32_t>(phase * 5000 / period - 2500); break;
        default:
            // Folds the second half of the period back to make a triangle, far quieter than the
            // other waves: with period 189 it goes from -150 at phase 0 to 301 - 150 = 151 at
            // phase 94.
            f[c] = static_cast<int32_t>((phase < period / 2 ? phase : period - phase) * 600 / period - 150);
            break;
        }
    }
    return f;
}

// Fixed states for the drawing to show. They have no part in the waves, which come from
// syntheticFrame alone; entries not set here stay value-initialised.
ChannelStates someChannelStates() {
    ChannelStates channels{};
    channels[0] = {
        .instrument = 1, .volume = 64, .note = 0, .octave = 2, .baseFnum = 0x157, .effect = 0x0F03};
    channels[1] = {
        .instrument = 3, .volume = 58, .note = 0, .octave = 2, .baseFnum = 0x157, .effect = 0x0038};
    channels[2] = {.instrument = 6, .volume = 64, .note = 0, .octave = 2, .baseFnum = 0x157, .effect = 0};
    channels[3] = {
        .instrument = 3, .volume = 64, .note = 0, .octave = 1, .baseFnum = 0x157, .effect = 0x0250};
    channels[4] = {.instrument = 7, .volume = 2, .note = 0, .octave = 6, .baseFnum = 0x157, .effect = 0x0C00};
    channels[5] = {.instrument = 2, .volume = 64, .note = 8, .octave = 3, .baseFnum = 0x220, .effect = 0};
    return channels;
}

// An RGB picture that owns its bytes, three to a pixel with no padding between rows. A canvas
// points into those bytes, so the picture must outlive it. Pixel (1, 2) of a 480-wide picture
// starts at byte (2 * 480 + 1) * 3 = 2883; at() does no range check.
struct Picture {
    Picture(int w, int h)
        : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3) {}
    Rgb24Canvas canvas() { return {pixels.data(), width, height, static_cast<ptrdiff_t>(width) * 3}; }
    Rgb at(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    int width, height;
    std::vector<uint8_t> pixels;
};

// The 64-bit FNV-1a hash: each byte is xored in before the multiplication, which wraps modulo
// 2^64. The order of the bytes counts, so moved pixels change it as well as recoloured ones.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
    return hash;
}

// A view fed kFrames pictures' worth of the synthetic channels and drawn at each.
struct ViewRun {
    explicit ViewRun(ScopeStyle style = {}, MusicViewKind k = MusicViewKind::Full)
        : view(kDefaultHistorySamples, style), kind(k) {}
    // Starts at frame 1 and sample 0 on each call, so a view already fed has to be reset before it
    // is fed again. Every frame is drawn over the one before, which leaves the last in the
    // picture.
    void feed(int frames, Picture& picture) {
        for (int frame = 1; frame <= frames; ++frame) {
            std::vector<FmChannelFrame> block;
            for (int64_t n = frameEnd(frame - 1); n < frameEnd(frame); ++n)
                block.push_back(syntheticFrame(n));
            view.push(block);
            view.draw(picture.canvas(), song, frameEnd(frame), heard, channels, kind);
        }
    }
    Song song = builtInSong();
    ChannelStates channels = someChannelStates();
    HeardRow heard{.orderPos = 11, .row = 0x11, .speed = 3, .started = true};
    MusicView view;
    MusicViewKind kind;
};

// A picture to draw and the checksum of its bytes. The defaulted kind and style let an entry name
// only what differs from a plain full view.
struct Golden {
    const char* name;
    int width, height;
    uint64_t checksum;
    MusicViewKind kind = MusicViewKind::Full;
    ScopeStyle style{};
};

class MusicViewPicture : public ::testing::TestWithParam<Golden> {};

TEST_P(MusicViewPicture, IsTheSameBytesAsEver) {
    const Golden& golden = GetParam();
    Picture picture(golden.width, golden.height);
    ViewRun run(golden.style, golden.kind);
    run.feed(kFrames, picture);
    // A mismatch prints the new checksum in hex, in the form the table below uses.
    EXPECT_EQ(fnv1a(picture.pixels), golden.checksum) << std::hex << fnv1a(picture.pixels);
    if (golden.style.lineWidthPx > 1) return; // the wider lines' edges blend
    // Nothing but the VGA's sixteen colours.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const Rgb rgb = picture.at(x, y);
            ASSERT_NE(std::find(kVgaPalette.begin(), kVgaPalette.end(), rgb), kVgaPalette.end())
                << x << "," << y;
        }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, MusicViewPicture,
    ::testing::Values(Golden{"side_panel_480x1080", 480, 1080, 0xdcea12ab3388af25},
                      Golden{"small_320x400", 320, 400, 0x9a2e32ece3ef255c},
                      Golden{"alone_1280x960", 1280, 960, 0x7b664ffb84bc4311},
                      Golden{"scopes_1920x1080", 1920, 1080, 0x32f90afce5c86d3f, MusicViewKind::Scopes},
                      Golden{"scopes_wide_lines_1920x1080", 1920, 1080, 0xe1dbb24b79baf0b4,
                             MusicViewKind::Scopes, ScopeStyle{60, 3}}),
    CaseName());

TEST(MusicViewDrawing, AWiderLineCoversItsWidthAndBlendsAtItsEdges) {
    // Across a level line the pixels whose middles lie within half the width of it take the
    // colour; a pixel half covered is half the colour over the black.
    for (const int width : {2, 3, 4}) {
        Picture picture(40, 40);
        const int xs[] = {5, 35}, ys[] = {20, 20};
        // The line runs level along y 20 and is measured at column 20, well away from both ends.
        // Width 3 fills rows 19 to 21; width 4 fills the same three and half covers rows 18 and
        // 22.
        drawSmoothPolyline(picture.canvas(), {0, 0, 40, 40}, xs, ys, width, kVgaLightGreen);
        const Rgb full = kVgaPalette[kVgaLightGreen];
        int fullRows = 0, halfRows = 0;
        for (int y = 0; y < 40; ++y) {
            const Rgb at = picture.at(20, y);
            if (at == full) ++fullRows;
            // Half the colour, rounded up: a component of 255 becomes 128.
            if (at.g == (full.g + 1) / 2 && at.r == (full.r + 1) / 2) ++halfRows;
            if (at.g != 0) {
                EXPECT_LE(std::abs(y - 20), width / 2) << "width " << width;
            }
        }
        EXPECT_EQ(fullRows, width % 2 == 1 ? width : width - 1) << "width " << width;
        EXPECT_EQ(halfRows, width % 2 == 1 ? 0 : 2) << "width " << width;
    }
}

TEST(MusicViewDrawing, TheSameMomentDrawsTheSamePictureAndAResetRunDrawsItAgain) {
    Picture first(480, 1080), again(480, 1080);
    ViewRun run;
    run.feed(kFrames, first);
    // Nothing is pushed between the two draws, so the second has the same samples, row and states
    // to work from.
    run.view.draw(again.canvas(), run.song, frameEnd(kFrames), run.heard, run.channels);
    EXPECT_EQ(again.pixels, first.pixels);

    // A seek: the same run from its start again gives the same pictures.
    run.view.reset();
    Picture replay(480, 1080);
    run.feed(kFrames, replay);
    EXPECT_EQ(replay.pixels, first.pixels);
}

TEST(MusicViewDrawing, DrawsIntoTheRightHandPanelOfALargerPictureOnly) {
    Picture alone(480, 1080);
    ViewRun aloneRun;
    aloneRun.feed(kFrames, alone);

    Picture capture(1920, 1080);
    // A known grey everywhere, so that a write outside the panel shows up below.
    std::fill(capture.pixels.begin(), capture.pixels.end(), uint8_t{0x7F});
    ViewRun run;
    // The canvas starts 1440 pixels into the first row and is 480 wide, but its stride is that of
    // the whole 1920-pixel picture, so each of its rows ends where the capture's row ends.
    const Rgb24Canvas panel{capture.pixels.data() + 1440 * 3, 480, 1080, 1920 * 3};
    // The same steps as ViewRun::feed, which can draw only to a whole Picture. The pushes and
    // draws must stay the same as there for the panel to match the picture drawn alone.
    for (int frame = 1; frame <= kFrames; ++frame) {
        std::vector<FmChannelFrame> block;
        for (int64_t n = frameEnd(frame - 1); n < frameEnd(frame); ++n) block.push_back(syntheticFrame(n));
        run.view.push(block);
        run.view.draw(panel, run.song, frameEnd(frame), run.heard, run.channels);
    }
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1440; x += 7)
            ASSERT_EQ(capture.at(x, y), (Rgb{0x7F, 0x7F, 0x7F})) << x << "," << y;
        for (int x = 0; x < 480; ++x) ASSERT_EQ(capture.at(1440 + x, y), alone.at(x, y)) << x << "," << y;
    }
}

TEST(MusicViewDrawing, ASilentChannelIsAFlatLineAndTheRowHeardIsOnABlueBar) {
    Picture picture(480, 1080);
    ViewRun run;
    run.feed(kFrames, picture);
    const MusicViewLayout layout = layoutMusicView(480, 1080, 6);
    // Channel 5 (the fifth panel) has no signal: its colour only on the centre line.
    const PixelRect trace = scopeTraceRect(layout, layout.panels[4]);
    const int centreY = trace.y + trace.height / 2;
    const Rgb wave = kVgaPalette[channelColor(4)];
    int onCentre = 0;
    for (int y = trace.y; y < trace.y + trace.height; ++y)
        for (int x = trace.x; x < trace.x + trace.width; ++x) {
            if (picture.at(x, y) != wave) continue;
            // The wave's colour on any other row of the trace fails at once; the count afterwards
            // shows that the line has no holes.
            ASSERT_EQ(y, centreY) << x;
            ++onCentre;
        }
    EXPECT_EQ(onCentre, trace.width);
    // Channel 1's square wave reaches well above and below its centre line.
    const PixelRect first = scopeTraceRect(layout, layout.panels[0]);
    // Both start at the wrong end, so if the colour is never found the two checks below fail.
    int top = first.y + first.height, bottom = first.y;
    for (int y = first.y; y < first.y + first.height; ++y)
        for (int x = first.x; x < first.x + first.width; ++x)
            if (picture.at(x, y) == kVgaPalette[channelColor(0)]) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    EXPECT_LT(top, first.y + first.height / 8);
    EXPECT_GT(bottom, first.y + first.height * 7 / 8);

    const PatternGeometry& g = layout.patternGeometry;
    // The row heard is on the middle line: with 17 lines that is index 8, with eight lines on
    // either side.
    const int barY = g.firstRowY + (g.rowLines / 2) * g.lineHeightPx;
    EXPECT_EQ(picture.at(layout.pattern.x, barY), kVgaPalette[kVgaBlue]);
    // One line up and one line down are not blue, so the bar is a single line high.
    EXPECT_NE(picture.at(layout.pattern.x, barY - g.lineHeightPx), kVgaPalette[kVgaBlue]);
    EXPECT_NE(picture.at(layout.pattern.x, barY + g.lineHeightPx), kVgaPalette[kVgaBlue]);
}

} // namespace
} // namespace gm
