#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "host/outputs/music_view_frame.h"
#include "host/recorder/sharp_scaler.h"
#include "tests/host/music_view/built_in_song.h"
#include "tests/host/music_view/synthetic_channels.h"

namespace gm {
namespace {

// A 320 x 200 picture of stripes in a palette of greys and one colour.
std::unique_ptr<IndexedFrame> stripes(int shift) {
    auto frame = std::make_unique<IndexedFrame>();
    frame->width = 320;
    frame->height = 200;
    for (int i = 0; i < 256; ++i) {
        frame->palette[size_t(i) * 3] = static_cast<uint8_t>(i);
        frame->palette[size_t(i) * 3 + 1] = static_cast<uint8_t>(255 - i);
        frame->palette[size_t(i) * 3 + 2] = static_cast<uint8_t>(i / 2);
    }
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            frame->pixels[size_t(y * 320 + x)] = static_cast<uint8_t>((x / 7 + y / 5 + shift) % 256);
    return frame;
}

// The left 1440 x 1080 of the picture, as the scaler alone makes it.
std::vector<uint8_t> scaledAlone(const IndexedFrame& frame) {
    SharpScaler scaler(1440, 1080, ScaledFormat::Rgb24);
    std::vector<uint8_t> rgb(1440 * 1080 * 3);
    uint8_t* const planes[] = {rgb.data()};
    const int strides[] = {1440 * 3};
    scaler.scale(frame, planes, strides);
    return rgb;
}

bool leftIs(const MusicViewFrame& picture, const std::vector<uint8_t>& expected) {
    for (int y = 0; y < 1080; ++y)
        if (std::memcmp(picture.pixels() + picture.strideBytes() * y, expected.data() + size_t(y) * 1440 * 3,
                        1440 * 3) != 0)
            return false;
    return true;
}

class MusicViewFrameTest : public ::testing::Test {
  protected:
    Song song = testing::builtInSong();
    MusicView view;
    PlayerState state{};
    ChannelStates channels{};

    // A tone on the first channel up to `end`.
    void feed(int64_t end) {
        std::vector<FmChannelFrame> frames(static_cast<size_t>(end - view.history().end()));
        for (FmChannelFrame& f : frames) f[0] = static_cast<int16_t>(tone.next());
        view.push(frames);
    }
    testing::Tone tone{};
};

// The show sharply scaled to 4:3 at the full height on the left, as the video scales it, and the
// view beside it; a changed picture is scaled again, the same picture kept.
TEST_F(MusicViewFrameTest, PutsTheShowScaledAtFourByThreeBesideTheView) {
    MusicViewFrame picture;
    EXPECT_EQ(picture.size(), (PixelSize{1920, 1080}));
    EXPECT_EQ(picture.showWidth(), 1440);
    const auto first = stripes(0), second = stripes(3);
    const HeardRow& row = view.observe(song, state);
    feed(testing::frameEnd(10));
    picture.compose(*first, view, song, testing::frameEnd(10), row, channels);
    EXPECT_TRUE(leftIs(picture, scaledAlone(*first)));
    // The side: the view's own drawing, not left as it was (zeros).
    std::vector<uint8_t> side;
    for (int y = 0; y < 1080; ++y)
        side.insert(side.end(), picture.pixels() + picture.strideBytes() * y + 1440 * 3,
                    picture.pixels() + picture.strideBytes() * y + 1920 * 3);
    EXPECT_NE(std::count(side.begin(), side.end(), 0), static_cast<ptrdiff_t>(side.size()));

    feed(testing::frameEnd(11));
    picture.compose(*second, view, song, testing::frameEnd(11), row, channels);
    EXPECT_TRUE(leftIs(picture, scaledAlone(*second)));
    feed(testing::frameEnd(12));
    picture.compose(*second, view, song, testing::frameEnd(12), row, channels);
    EXPECT_TRUE(leftIs(picture, scaledAlone(*second)));
}

// The same moments composed by two pictures of two views fed alike give the same bytes.
TEST_F(MusicViewFrameTest, TheSameMomentsGiveTheSameBytes) {
    std::vector<uint8_t> pictures[2];
    for (std::vector<uint8_t>& bytes : pictures) {
        view.reset(0);
        tone = testing::Tone{};
        MusicViewFrame picture;
        const auto frame = stripes(1);
        for (int k = 1; k <= 5; ++k) {
            feed(testing::frameEnd(k));
            picture.compose(*frame, view, song, testing::frameEnd(k), view.observe(song, state), channels);
        }
        bytes.assign(picture.pixels(), picture.pixels() + 1920 * 1080 * 3);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

// The scopes alone take the whole picture, the show left out: the view's own drawing of them.
TEST_F(MusicViewFrameTest, TheScopesAloneAreTheWholePicture) {
    MusicViewFrame picture(PixelSize{1920, 1080}, MusicViewKind::Scopes);
    EXPECT_EQ(picture.showWidth(), 0);
    const HeardRow& row = view.observe(song, state);
    feed(testing::frameEnd(10));
    const auto frame = stripes(0);
    picture.compose(*frame, view, song, testing::frameEnd(10), row, channels);
    // As MusicView draws its scopes into a picture of that size.
    MusicView again;
    std::vector<FmChannelFrame> frames(static_cast<size_t>(testing::frameEnd(10)));
    testing::Tone same{};
    for (FmChannelFrame& f : frames) f[0] = static_cast<int16_t>(same.next());
    again.push(frames);
    std::vector<uint8_t> expected(size_t{1920} * 1080 * 3);
    again.draw({expected.data(), 1920, 1080, 1920 * 3}, song, testing::frameEnd(10), row, channels,
               MusicViewKind::Scopes);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), picture.pixels()));
    // And a size that could not hold the show beside a view is the scopes' own.
    EXPECT_NO_THROW(MusicViewFrame(PixelSize{1440, 1080}, MusicViewKind::Scopes));
}

TEST(MusicViewFrameSize, RefusesASizeWithoutRoomBesideTheShow) {
    EXPECT_THROW(MusicViewFrame(PixelSize{1440, 1080}), std::invalid_argument);
    EXPECT_THROW(MusicViewFrame(PixelSize{1920, 1081}), std::invalid_argument);
}

} // namespace
} // namespace gm
