/*
 * Checks a recording request in a fixed order, file extension, picture size, frame rate, then
 * quality, and returns the message for the first one that fails, so later faults show only once
 * earlier ones are mended.
 */
#include "host/recorder/record_settings.h"

#include "host/common/file_names.h"

namespace gm {

std::optional<VideoContainer> videoContainerFor(std::string_view path) {
    if (hasExtension(path, ".mkv")) return VideoContainer::Matroska;
    if (hasExtension(path, ".mp4")) return VideoContainer::Mp4;
    return std::nullopt;
}

std::string recordSettingsProblem(const RecordSettings& settings) {
    if (!videoContainerFor(settings.path))
        return "--record: \"" + settings.path + "\" must end in .mkv (H.264 + FLAC) or .mp4 (H.264 + AAC)";
    const PixelSize s = settings.size;
    // 4:3 with even sides (4:2:0 video halves the colour planes both ways).
    const bool fourByThree = s.width * 3 == s.height * 4 && s.width % 2 == 0 && s.height % 2 == 0;
    // Testing the width alone is enough, since 4:3 fixes the height: 160 gives 120 and 3840 gives
    // 2880. 500x375 is 4:3 but fails on its odd height.
    if (!fourByThree || s.width < kMinRecordSize.width || s.width > kMaxRecordSize.width)
        return "--record-size: " + std::to_string(s.width) + "x" + std::to_string(s.height) +
               " is not a 4:3 size with even sides from 160x120 to 3840x2880 (for example 1440x1080 or "
               "960x720)";
    // Zero passes, as it asks for no constant rate.
    if (settings.fps < 0 || settings.fps > kMaxRecordFps)
        return "--record-fps: " + std::to_string(settings.fps) + " is not a frame rate from 1 to 240";
    if (settings.quality < 0 || settings.quality > kMaxRecordQuality)
        return "--record-quality: " + std::to_string(settings.quality) + " is not a quality from 0 to " +
               std::to_string(kMaxRecordQuality);
    return {};
}

} // namespace gm
