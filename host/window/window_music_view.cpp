/*
 * Keeps sound and player state in step so that a past moment can be drawn later. Samples go
 * through push into the view's history, while keep stores the heard row and channel states under a
 * frame number in a small ring; draw finds that moment again and paints it into pixels_. keep
 * notes nothing until watch has supplied both a song and a player.
 */
#include "host/window/window_music_view.h"

#include "host/music_view/music_view.h"

namespace gm {

WindowMusicView::WindowMusicView() : view_(std::make_unique<MusicView>()) {}

// Defined here because deleting through the unique_ptr needs the complete MusicView, which the
// header only declares.
WindowMusicView::~WindowMusicView() = default;

void WindowMusicView::watch(const Song* song, const PlayerTick* player) {
    // The outgoing song must still be alive at this call, as it is copied here for draw to use
    // while none is watched.
    if (song_ != nullptr) lastSong_ = *song_;
    song_ = song;
    player_ = player;
}

void WindowMusicView::reset(int64_t nextSampleIndex) {
    view_->reset(nextSampleIndex);
    moments_.fill(Moment{});
    lastKept_ = -1;
    drawnNumber_ = -1;
    drawnHeardEnd_ = -1;
}

void WindowMusicView::push(std::span<const FmChannelFrame> frames) { view_->push(frames); }

int64_t WindowMusicView::pushedEnd() const { return view_->history().end(); }

void WindowMusicView::keep(int64_t number) {
    if (song_ == nullptr || player_ == nullptr) return;
    // Frame 10 lands in slot 2 and replaces frame 2, so the stored number tells which frame a slot
    // holds.
    Moment& moment = moments_[static_cast<size_t>(number % kMoments)];
    moment.number = number;
    moment.row = view_->observe(*song_, player_->state);
    moment.channels = player_->channels;
    lastKept_ = number;
}

const WindowMusicView::Moment& WindowMusicView::momentOf(int64_t number) const {
    const Moment& moment = moments_[static_cast<size_t>(number % kMoments)];
    if (moment.number == number || lastKept_ < 0) return moment;
    // A frame no longer held (or never noted): the latest one noted.
    return moments_[static_cast<size_t>(lastKept_ % kMoments)];
}

void WindowMusicView::draw(int width, int height, int64_t number, int64_t heardEnd) {
    if (width <= 0 || height <= 0) return;
    if (width == width_ && height == height_ && number == drawnNumber_ && heardEnd == drawnHeardEnd_) return;
    if (width != width_ || height != height_) {
        pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
        width_ = width;
        height_ = height;
    }
    // A negative number is drawn as frame 0, since its remainder would index outside the ring.
    const Moment& moment = momentOf(number < 0 ? 0 : number);
    const Rgb24Canvas canvas{pixels_.data(), width, height, static_cast<ptrdiff_t>(width) * 3};
    view_->draw(canvas, song_ != nullptr ? *song_ : lastSong_, heardEnd, moment.row, moment.channels);
    drawnNumber_ = number;
    drawnHeardEnd_ = heardEnd;
}

} // namespace gm
