/*
 * Turns a run's frames into YUV planes and its audio into floats for a host that collects both as
 * they come. Two buffers take turns: one holds the frame on show, the other the frame handed out,
 * which the host must take before the next onFrame() or finish(). Sound gathers in sound_ until it
 * is taken, and finish() closes the last frame and sets the exact length of the sound.
 */
#include "host/outputs/video_planes.h"

#include <algorithm>
#include <cstring>

#include "host/outputs/output_error.h"
#include "host/recorder/rgb_to_yuv.h"

namespace gm {

namespace {

// Samples held back until the end says how many the video's sound has (the resampler's tail is
// cut or padded to it).
constexpr size_t kTailReserve = 64;

// Show time in microseconds, rounded to nearest.
int64_t microseconds(Ticks t) { return (t * 1'000'000 + kCrystalHz / 2) / kCrystalHz; }

} // namespace

VideoPlanes::VideoPlanes(PixelSize size, FramePictures* pictures)
    : size_(pictures != nullptr ? pictures->size() : size), pictures_(pictures),
      scaler_(pictures != nullptr ? pictures->showWidth() : size_.width, size_.height,
              ScaledFormat::Yuv420pBt709),
      resampler_(AV_SAMPLE_FMT_FLT, kVideoSoundRateHz) {
    // Cb and Cr have half the width and half the height, so both must divide by two.
    if (size_.width % 2 != 0 || size_.height % 2 != 0) throw OutputError("the video's size must be even");
    if (!resampler_.valid()) throw OutputError("cannot set up the resampler for the video's sound");
    const auto lumaBytes = static_cast<size_t>(size_.width) * static_cast<size_t>(size_.height);
    for (Buffer& buffer : buffers_) {
        buffer.bytes.assign(lumaBytes + lumaBytes / 2, 0);
        uint8_t* at = buffer.bytes.data();
        // For 640x400 the planes start at 0, 256000 and 320000 of 384000 bytes. The pointers stay
        // valid because bytes is not resized after this.
        buffer.frame.planes = {at, at + lumaBytes, at + lumaBytes + lumaBytes / 4};
        buffer.frame.strides = {size_.width, size_.width / 2, size_.width / 2};
    }
}

VideoPlanes::~VideoPlanes() = default;

void VideoPlanes::endShown(int64_t endUs) {
    if (shown_ < 0) return;
    // With two buffers, the frame after this one would be drawn over the one still waiting.
    if (ready_ >= 0) throw OutputError("the video's frame was not taken before the next one came");
    Frame& frame = buffers_[static_cast<size_t>(shown_)].frame;
    // Two times that round to the same microsecond still give a length of 1.
    frame.lengthUs = std::max<int64_t>(1, endUs - frame.timeUs);
    ready_ = shown_;
}

void VideoPlanes::onFrame(const FrameView& view) {
    const int64_t timeUs = microseconds(view.time);
    endShown(timeUs);
    // The other buffer is used, so the planes of the frame just handed out stay as they are while
    // this one is drawn.
    const int into = shown_ < 0 ? 0 : 1 - shown_;
    Buffer& buffer = buffers_[static_cast<size_t>(into)];
    Frame& frame = buffer.frame;
    frame.number = view.number;
    frame.timeUs = timeUs;
    frame.lengthUs = 0;
    scanOut(view, scan_);
    // A made picture changes with every frame (the music view's scopes move on): never a repeat.
    frame.repeat = pictures_ == nullptr && havePrevious_ && samePicture(scan_, previous_);
    if (frame.repeat) {
        // The planes of the other buffer are the picture: the host keeps the frame it made of them.
        shown_ = into;
        // This buffer's own planes are not written and may hold an older picture; previous_
        // already holds the same picture as scan_.
        return;
    }
    const size_t lumaBytes = static_cast<size_t>(size_.width) * static_cast<size_t>(size_.height);
    uint8_t* const planes[] = {buffer.bytes.data(), buffer.bytes.data() + lumaBytes,
                               buffer.bytes.data() + lumaBytes + lumaBytes / 4};
    scaler_.scale(scan_, planes, frame.strides.data());
    if (pictures_ != nullptr) { // the part beside the show, right of it
        const RgbPicture beside = pictures_->besideShowOf(view);
        const int left = pictures_->showWidth();
        std::vector<uint8_t>& rgb = besideRgb_;
        // Rows are packed without gaps, since rgbToYuv420Bt709 is given no row distance for its
        // source.
        const auto rowBytes = static_cast<size_t>(beside.width) * 3;
        rgb.resize(rowBytes * static_cast<size_t>(beside.height));
        for (int y = 0; y < beside.height; ++y)
            std::memcpy(rgb.data() + static_cast<size_t>(y) * rowBytes,
                        beside.pixels + static_cast<ptrdiff_t>(y) * beside.strideBytes, rowBytes);
        uint8_t* const right[] = {planes[0] + left, planes[1] + left / 2, planes[2] + left / 2};
        rgbToYuv420Bt709(rgb.data(), size_.width - left, size_.height, right, frame.strides.data());
    }
    copyPicture(scan_, previous_);
    havePrevious_ = true;
    shown_ = into;
}

void VideoPlanes::convert(std::span<const int16_t> samples) {
    const int made = resampler_.convert(samples);
    if (made < 0) throw OutputError("cannot resample the video's sound");
    const float* out = resampler_.outputAs<float>();
    sound_.insert(sound_.end(), out, out + made);
}

void VideoPlanes::onAudio(std::span<const int16_t> samples) {
    constexpr size_t kChunk = 8192;
    // Empty input makes no call here; only finish() passes convert() an empty span, to bring out
    // the resampler's tail.
    for (size_t at = 0; at < samples.size(); at += kChunk)
        convert(samples.subspan(at, std::min(kChunk, samples.size() - at)));
}

void VideoPlanes::onLeadIn(const SoundLead& lead) { resampler_.startAt(lead.firstSample, lead.start); }

std::span<const float> VideoPlanes::sound() const {
    if (finished_) return sound_;
    // 1000 samples give 936, and 50 give none. The reserve leaves finish() something to cut, as it
    // cannot shorten what was handed out.
    return std::span<const float>(sound_).first(sound_.size() > kTailReserve ? sound_.size() - kTailReserve
                                                                             : 0);
}

void VideoPlanes::takeSound() {
    // The span is worked out anew here, so no audio may come between the host's sound() and this
    // call, or samples it never saw would be dropped.
    const size_t given = sound().size();
    soundTaken_ += static_cast<int64_t>(given);
    sound_.erase(sound_.begin(), sound_.begin() + static_cast<ptrdiff_t>(given));
}

void VideoPlanes::finish(Ticks endTime) {
    endShown(microseconds(endTime));
    convert({});
    // The sound is exactly as long as the video: the resampler's tail, cut or padded.
    const int64_t total = (endTime * kVideoSoundRateHz + kCrystalHz / 2) / kCrystalHz;
    // For an end at 2 s the total is 96000; with 95000 taken, 1000 stay. The lower bound of 0
    // keeps a negative rest from becoming a huge size.
    sound_.resize(static_cast<size_t>(std::max<int64_t>(total - soundTaken_, 0)), 0.0F);
    finished_ = true;
}

} // namespace gm
