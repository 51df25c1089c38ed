#include "host/outputs/music_view_pictures.h"

#include <algorithm>

#include "host/music_view/music_view.h"
#include "host/outputs/music_view_frame.h"
#include "machine/board/scanout.h"
#include "sound/player.h"
#include "sound/song.h"

namespace gm {

struct MusicViewPictures::Impl {
    Impl(Ticks o, PixelSize size, MusicViewKind kind, ScopeStyle style)
        : origin(o), view(kDefaultHistorySamples, style), picture(size, kind) {}

    Ticks origin = 0;
    MusicView view;
    MusicViewFrame picture;
    IndexedFrame scan;
    const Song* song = nullptr;
    const PlayerTick* player = nullptr;
    int64_t pushed = 0;
    // The frame whose view was drawn last, so that every output asking for it gets the same
    // picture, and whether the show's part is scaled for it.
    int64_t drawnNumber = -1;
    Ticks drawnTime = -1;
    bool showScaled = false;
};

MusicViewPictures::MusicViewPictures(Ticks origin, PixelSize size, MusicViewKind kind, ScopeStyle style)
    : size_(size), impl_(std::make_unique<Impl>(origin, size, kind, style)) {
    impl_->view.reset(0);
}

MusicViewPictures::~MusicViewPictures() = default;

// Only the addresses are kept, so both objects must outlive every later atEdge and drawing.
void MusicViewPictures::watch(const Song& song, const PlayerTick& player) {
    impl_->song = &song;
    impl_->player = &player;
}

void MusicViewPictures::push(std::span<const FmChannelFrame> frames) {
    impl_->view.push(frames);
    impl_->pushed += static_cast<int64_t>(frames.size());
}

void MusicViewPictures::chipWrite(Ticks time, uint8_t reg, uint8_t value) {
    impl_->view.chipWrite(fmSamplesAt(time), reg, value);
}

void MusicViewPictures::atEdge() {
    if (impl_->song != nullptr && impl_->player != nullptr)
        impl_->view.observe(*impl_->song, impl_->player->state);
}

void MusicViewPictures::drawFor(const FrameView& frame) {
    Impl& m = *impl_;
    if (frame.number == m.drawnNumber && frame.time == m.drawnTime) return;
    scanOut(frame, m.scan);
    // Heard up to the edge: the samples before it, as far as they have been made.
    const int64_t heardEnd = std::min(m.pushed, fmSamplesAt(m.origin + frame.time));
    static const Song kNoSong{};
    static const ChannelStates kNoChannels{};
    m.picture.drawView(m.view, m.song != nullptr ? *m.song : kNoSong, heardEnd, m.view.heardRow(),
                       m.player != nullptr ? m.player->channels : kNoChannels);
    // The screen held at the start is a picture apart: the scopes start again at the first edge,
    // so that an edge's picture is the same from whichever moment before it the run starts (and
    // the same as the page's first picture of the edge it lands on).
    if (frame.number == 0) m.view.restartScopes();
    m.drawnNumber = frame.number;
    m.drawnTime = frame.time;
    m.showScaled = false;
}

int MusicViewPictures::showWidth() const { return impl_->picture.showWidth(); }

RgbPicture MusicViewPictures::besideShowOf(const FrameView& frame) {
    drawFor(frame);
    Impl& m = *impl_;
    const int showWidth = m.picture.showWidth();
    return {.pixels = m.picture.pixels() + static_cast<ptrdiff_t>(showWidth) * 3,
            .width = size_.width - showWidth,
            .height = size_.height,
            .strideBytes = m.picture.strideBytes(),
            .text = m.scan.text};
}

RgbPicture MusicViewPictures::pictureOf(const FrameView& frame) {
    drawFor(frame);
    Impl& m = *impl_;
    if (!m.showScaled) m.picture.scaleShow(m.scan);
    m.showScaled = true;
    return {.pixels = m.picture.pixels(),
            .width = size_.width,
            .height = size_.height,
            .strideBytes = m.picture.strideBytes(),
            .text = m.scan.text};
}

} // namespace gm
