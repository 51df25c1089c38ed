// A run's picture and sound for a video encoder outside the program (the page's video, which the
// browser's encoders make): every frame as YUV 4:2:0 planes (BT.709, limited range) at the video's
// size, scaled sharply as --record scales it (with --view music, the show scaled at the left and
// the music view beside it, as --record makes it), with its time and how long it is on show; the
// sound at 48 kHz as floats, through the resampler --record's sound goes through. Times count
// from the outputs' start, in microseconds, each rounded from the exact show time (a frame lasts
// until the next one's rounded time), so that they never drift.
//
// A frame is handed out once the next one, or the end, says how long it is on show: the host
// takes it (frame(), then taken()) before the next frame comes. A frame that shows the same
// picture as the one before (the text scenes mostly) is marked a repeat and not scaled again;
// with the music view no frame repeats (the scopes move on).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/audio/fm_resampler.h"
#include "host/common/pixel_size.h"
#include "host/outputs/frame_pictures.h"
#include "host/outputs/output.h"
#include "host/recorder/sharp_scaler.h"
#include "machine/board/scanout.h"

namespace gm {

inline constexpr int kVideoSoundRateHz = 48000;

class VideoPlanes final : public Output {
  public:
    // `size` must be even both ways; `pictures` (the music view's) makes every picture, at its own
    // size, instead of the frame scaled.
    explicit VideoPlanes(PixelSize size, FramePictures* pictures = nullptr);
    ~VideoPlanes() override;
    VideoPlanes(const VideoPlanes&) = delete;
    VideoPlanes& operator=(const VideoPlanes&) = delete;

    void onFrame(const FrameView& frame) override;
    void onAudio(std::span<const int16_t> samples) override;
    void onLeadIn(const SoundLead& lead) override;
    void onLeadAudio(std::span<const int16_t> samples) override { onAudio(samples); }
    // The last frame is on show until endTime, and the sound ends there.
    void finish(Ticks endTime) override;

    PixelSize size() const { return size_; }

    struct Frame {
        int64_t number = 0;   // the show's frame number (0: the screen on show at the start)
        int64_t timeUs = 0;   // from the outputs' start
        int64_t lengthUs = 0; // how long it is on show
        bool repeat = false;  // the picture of the frame before it
        // Y, Cb and Cr, rows `strides` apart (Cb and Cr at half size both ways).
        std::array<const uint8_t*, 3> planes{};
        std::array<int, 3> strides{};
    };
    // A frame whose length is known and that the host has not taken yet.
    bool hasFrame() const { return ready_ >= 0; }
    const Frame& frame() const { return buffers_[static_cast<size_t>(ready_)].frame; }
    void taken() { ready_ = -1; }

    // The sound resampled since the host took it last (mono, 48 kHz, in [-1, 1]), but for the last
    // few samples, which wait until the end says how many there are (all of them once finished).
    // The samples at 48 kHz handed out before: soundTaken().
    std::span<const float> sound() const;
    int64_t soundTaken() const { return soundTaken_; }
    // The host has what sound() gave.
    void takeSound();

  private:
    struct Buffer {
        std::vector<uint8_t> bytes; // the three planes one after another
        Frame frame;
    };
    // The frame on show is on show until `endUs`: it is handed out.
    void endShown(int64_t endUs);
    void convert(std::span<const int16_t> samples);

    PixelSize size_;
    FramePictures* pictures_;
    SharpScaler scaler_;
    std::array<Buffer, 2> buffers_;
    int shown_ = -1; // the buffer of the frame on show, whose length is not known yet
    int ready_ = -1; // the buffer of the frame handed out
    IndexedFrame scan_;
    IndexedFrame previous_;          // the last picture scaled
    std::vector<uint8_t> besideRgb_; // the music view's part of the picture
    bool havePrevious_ = false;
    FmResampler resampler_;
    std::vector<float> sound_;
    int64_t soundTaken_ = 0;
    bool finished_ = false;
};

} // namespace gm
