// What a video recording is asked for (--record FILE, --record-size WxH, --record-fps N,
// --record-quality Q), and
// the checks that turn a bad request into a usage error before the show starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/common/pixel_size.h"
#include "host/outputs/frame_pictures.h"

namespace gm {

enum class VideoContainer {
    Matroska, // .mkv: H.264 + FLAC
    Mp4,      // .mp4: H.264 + AAC
};

// The container a file name asks for by its extension (any case), if it is one we write.
std::optional<VideoContainer> videoContainerFor(std::string_view path);

inline constexpr PixelSize kDefaultRecordSize{1440, 1080};
inline constexpr PixelSize kMinRecordSize{160, 120};
inline constexpr PixelSize kMaxRecordSize{3840, 2880};
inline constexpr int kMaxRecordFps = 240;
// The H.264 encoder's constant rate factor: 0 is lossless and the largest file, each step of 6
// about halves the size, 51 is the smallest. 16 looks the same as the show to the eye.
inline constexpr int kDefaultRecordQuality = 16;
inline constexpr int kMaxRecordQuality = 51;

struct RecordSettings {
    std::string path;
    PixelSize size = kDefaultRecordSize;
    int fps = 0; // 0: every shown frame at its own time; otherwise a constant frame rate
    int quality = kDefaultRecordQuality; // 0 to kMaxRecordQuality, lower is better
    // Pictures made from the frames (--view music), recorded at their size (`size`) instead of
    // the frames scaled; they must outlive the recorder.
    FramePictures* pictures = nullptr;
};

// What is wrong with the settings, as one line naming the option, or empty when nothing is.
std::string recordSettingsProblem(const RecordSettings& settings);

} // namespace gm
