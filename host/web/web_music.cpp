/*
 * Stamps each showable edge with the number of samples pushed so far, so that draw can find the
 * state matching the sound being heard. This relies on the samples before an edge arriving before
 * atEdge is called.
 */
#include "host/web/web_music.h"

namespace gm {

WebMusic::WebMusic(const Song& song, const PlayerTick& player) : song_(song), player_(player) {
    view_.reset(0);
}

void WebMusic::onChannelAudio(std::span<const FmChannelFrame> frames) {
    view_.push(frames);
    samples_ += static_cast<int64_t>(frames.size());
}

void WebMusic::atEdge(bool shown) {
    // Runs for edges that are not shown too, so the view follows the song without gaps.
    row_ = view_.observe(song_, player_.state);
    if (!shown) return;
    // momentCount_ keeps growing, and the remainder picks the slot: moment 128 overwrites moment
    // 0.
    MusicMoment& moment = moments_[static_cast<size_t>(momentCount_ % kMoments)];
    moment.sampleEnd = samples_;
    moment.row = row_;
    moment.channels = player_.channels;
    ++momentCount_;
}

const MusicMoment* WebMusic::momentAt(int64_t heardEnd) const {
    const MusicMoment* best = nullptr;
    const MusicMoment* oldest = nullptr;
    const int64_t first = momentCount_ > kMoments ? momentCount_ - kMoments : 0;
    for (int64_t i = first; i < momentCount_; ++i) {
        const MusicMoment& moment = moments_[static_cast<size_t>(i % kMoments)];
        if (oldest == nullptr) oldest = &moment;
        // Sample counts never decrease, so the last match is the latest. With ends 700, 1400 and
        // 2100, heardEnd 1500 picks 1400, while 500 matches none and falls back to 700.
        if (moment.sampleEnd <= heardEnd) best = &moment;
    }
    return best != nullptr ? best : oldest;
}

const uint8_t* WebMusic::draw(int width, int height, int64_t heardEnd) {
    if (width <= 0 || height <= 0) return nullptr;
    pixels_.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    const Rgb24Canvas canvas{.pixels = pixels_.data(),
                             .width = width,
                             .height = height,
                             .strideBytes = static_cast<ptrdiff_t>(width) * 3};
    const MusicMoment* moment = momentAt(heardEnd);
    static const MusicMoment kNone{};
    const MusicMoment& at = moment != nullptr ? *moment : kNone;
    view_.draw(canvas, song_, heardEnd, at.row, at.channels);
    // The buffer belongs to this object and is reused, so the next draw overwrites or moves it.
    return pixels_.data();
}

} // namespace gm
