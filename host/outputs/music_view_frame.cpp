/*
 * Keeps one RGB buffer that two steps fill side by side: the scaled show in the left columns, the
 * music view in the rest. Both step by the whole picture's stride, so either can run alone. The
 * show's part stays between calls, which lets an unchanged frame skip the scaler.
 */
#include "host/outputs/music_view_frame.h"

#include <stdexcept>

namespace gm {

namespace {

// At 1280 x 720 the show takes 720 / 3 * 4 = 960 columns, leaving 320; 960 x 720 throws.
int showWidthFor(PixelSize size, MusicViewKind kind) {
    if (kind == MusicViewKind::Scopes) {
        if (size.width <= 0 || size.height <= 0)
            throw std::invalid_argument("the scopes' picture needs a size");
        return 0;
    }
    if (size.height <= 0 || size.height % 3 != 0 || size.height / 3 * 4 >= size.width)
        throw std::invalid_argument("the music view's picture needs room for the show at 4:3 and the view");
    return size.height / 3 * 4;
}

} // namespace

// showWidth_ is declared before scaler_ and rgb_, so a bad size throws before either is made.
MusicViewFrame::MusicViewFrame(PixelSize size, MusicViewKind kind)
    : size_(size), kind_(kind), showWidth_(showWidthFor(size, kind)),
      scaler_(showWidth_ > 0 ? std::make_unique<SharpScaler>(showWidth_, size.height, ScaledFormat::Rgb24)
                             : nullptr),
      rgb_(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 3) {}

void MusicViewFrame::compose(const IndexedFrame& frame, MusicView& view, const Song& song, int64_t heardEnd,
                             const HeardRow& heard, const ChannelStates& channels) {
    scaleShow(frame);
    drawView(view, song, heardEnd, heard, channels);
}

void MusicViewFrame::scaleShow(const IndexedFrame& frame) {
    if (scaler_ == nullptr) return;
    const int stride = size_.width * 3;
    // Until the first scaling, scaled_ describes nothing in rgb_, so haveScaled_ forces that one.
    if (!haveScaled_ || !samePicture(frame, scaled_)) {
        uint8_t* const planes[] = {rgb_.data()};
        const int strides[] = {stride};
        scaler_->scale(frame, planes, strides);
        copyPicture(frame, scaled_);
        haveScaled_ = true;
    }
}

void MusicViewFrame::drawView(MusicView& view, const Song& song, int64_t heardEnd, const HeardRow& heard,
                              const ChannelStates& channels) {
    const int stride = size_.width * 3;
    const Rgb24Canvas side{
        .pixels = rgb_.data() + static_cast<ptrdiff_t>(showWidth_) * 3,
        .width = size_.width - showWidth_,
        .height = size_.height,
        .strideBytes = stride,
    };
    view.draw(side, song, heardEnd, heard, channels, kind_);
}

} // namespace gm
