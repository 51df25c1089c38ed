// Records the show as a video file through FFmpeg's libraries: H.264 picture (libx264) with
// FLAC sound in Matroska, or with AAC sound in MP4, chosen by the file's extension.
//
// Picture: each retrace edge's frame is scanned out, scaled sharply to the output size
// (SharpScaler) and stamped with its own virtual time, so the video runs at the VGA's own
// rate and keeps the timing restarts at mode switches; or, with a constant rate, output frame
// k at k / rate seconds takes the frame shown at that moment (the last edge at or before it).
// Sound: the FM chip's samples (crystal / 288 Hz) resampled to 48 kHz at the exact ratio, so
// sample n of the file belongs to show time n / 48000 s and picture and sound stay in step
// for any length. Both end at the time given to finish.
//
// Deterministic: fixed encoder thread count and settings, bit-exact muxing, integer time
// arithmetic. Two runs of the same show give the same file.
//
// The file is written under a temporary name beside the target and takes its name only when
// the trailer is written and the file closed; a recorder destroyed before that leaves the target
// as it was. An MP4 has its index at the front.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "host/outputs/output.h"
#include "host/outputs/output_error.h"
#include "host/recorder/record_error.h"
#include "host/recorder/record_settings.h"

namespace gm {

inline constexpr int kRecordAudioRateHz = 48000;

class VideoRecorder : public Output {
  public:
    // Creates the file and writes its header, so a path that cannot be written fails here,
    // before the show starts. The settings must pass recordSettingsProblem. Throws OutputError
    // (a RecordError from the encoders).
    explicit VideoRecorder(const RecordSettings& settings);
    ~VideoRecorder() override;
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // The frames and samples must come in show order. The frame shown from show time 0 (the
    // power-on screen) may be given as a frame at time 0.
    void onFrame(const FrameView& frame) override;
    void onAudio(std::span<const int16_t> samples) override;
    // Ends picture and sound at endTime, drains the encoders and closes the file.
    void finish(Ticks endTime) override;

    int64_t framesEncoded() const;
    int64_t samplesEncoded() const; // at 48 kHz

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace gm
