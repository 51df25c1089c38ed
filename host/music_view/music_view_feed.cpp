/*
 * Keeps the player's row and channel states per shown edge in a ring, so that a picture can be
 * drawn after the player has moved on. atEdge() stamps each moment with the end of the samples
 * pushed so far, so the frames made before an edge must be pushed first. draw() finds the moment
 * for the samples heard and has the view paint it into a buffer kept between calls.
 */
#include "host/music_view/music_view_feed.h"

namespace gm {

MusicViewFeed::MusicViewFeed() { view_.reset(0); }

MusicViewFeed::MusicViewFeed(const Song& song, const PlayerTick& player) : MusicViewFeed() {
    watch(&song, &player);
}

void MusicViewFeed::watch(const Song* song, const PlayerTick* player) {
    // Copied before the pointer is replaced, so the song watched until now must still exist when
    // this is called.
    if (song_ != nullptr) lastSong_ = *song_;
    song_ = song;
    player_ = player;
}

void MusicViewFeed::reset(int64_t nextSampleIndex) {
    view_.reset(nextSampleIndex);
    momentCount_ = 0;
    drawnHeardEnd_ = -1;
}

void MusicViewFeed::push(std::span<const FmChannelFrame> frames) { view_.push(frames); }

void MusicViewFeed::atEdge(bool shown) {
    if (song_ == nullptr || player_ == nullptr) return;
    // Edges not shown are observed too: the tracker finds the row heard by comparing each state
    // with the one before.
    const HeardRow& row = view_.observe(*song_, player_->state);
    if (!shown) return;
    MusicMoment& moment = moments_[static_cast<size_t>(momentCount_ % kMoments)];
    moment.sampleEnd = pushedEnd();
    moment.row = row;
    moment.channels = player_->channels;
    ++momentCount_;
}

const MusicMoment* MusicViewFeed::momentAt(int64_t heardEnd) const {
    if (momentCount_ == 0) return nullptr;
    // With 130 moments counted, slots 0 and 1 were overwritten, so the oldest is 2; the loop tests
    // 129 down to 3 and 2 is the fallback.
    const int64_t oldest = momentCount_ > kMoments ? momentCount_ - kMoments : 0;
    auto moment = [this](int64_t i) { return &moments_[static_cast<size_t>(i % kMoments)]; };
    for (int64_t i = momentCount_ - 1; i > oldest; --i)
        if (moment(i)->sampleEnd <= heardEnd) return moment(i);
    return moment(oldest);
}

const uint8_t* MusicViewFeed::draw(int width, int height, int64_t heardEnd, Pixels format,
                                   MusicViewKind kind) {
    if (width <= 0 || height <= 0) return nullptr;
    const int pixelBytes = format == Pixels::Rgba32 ? 4 : 3;
    // A new size or format may move the buffer, so a pointer returned earlier holds only until
    // then.
    if (width != width_ || height != height_ || format != format_) {
        // The alpha bytes are opaque once and for all: the drawing writes only the colours.
        pixels_.assign(
            static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(pixelBytes), 0xFF);
        width_ = width;
        height_ = height;
        format_ = format;
    }
    static const MusicMoment kNone{};
    const MusicMoment* moment = momentAt(heardEnd);
    const MusicMoment& at = moment != nullptr ? *moment : kNone;
    const Rgb24Canvas canvas{.pixels = pixels_.data(),
                             .width = width,
                             .height = height,
                             .strideBytes = static_cast<ptrdiff_t>(width) * pixelBytes,
                             .pixelBytes = pixelBytes};
    view_.draw(canvas, song_ != nullptr ? *song_ : lastSong_, heardEnd, at.row, at.channels, kind);
    drawnHeardEnd_ = heardEnd;
    return pixels_.data();
}

} // namespace gm
