#include "host/recorder/record_settings.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace gm {

namespace {

bool endsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                      [](char a, char b) {
                          return std::tolower(static_cast<unsigned char>(a)) ==
                                 std::tolower(static_cast<unsigned char>(b));
                      });
}

std::optional<int> parsePositive(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<VideoContainer> videoContainerFor(std::string_view path) {
    if (endsWithNoCase(path, ".mkv")) return VideoContainer::Matroska;
    if (endsWithNoCase(path, ".mp4")) return VideoContainer::Mp4;
    return std::nullopt;
}

std::optional<VideoSize> parseVideoSize(std::string_view text) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const std::optional<int> width = parsePositive(text.substr(0, x));
    const std::optional<int> height = parsePositive(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return VideoSize{*width, *height};
}

std::string recordSettingsProblem(const RecordSettings& settings) {
    if (!videoContainerFor(settings.path))
        return "--record: \"" + settings.path + "\" must end in .mkv (H.264 + FLAC) or .mp4 (H.264 + AAC)";
    const VideoSize s = settings.size;
    // 4:3 with even sides (4:2:0 video halves the colour planes both ways).
    const bool fourByThree = s.width * 3 == s.height * 4 && s.width % 2 == 0 && s.height % 2 == 0;
    if (!fourByThree || s.width < kMinRecordSize.width || s.width > kMaxRecordSize.width)
        return "--record-size: " + std::to_string(s.width) + "x" + std::to_string(s.height) +
               " is not a 4:3 size with even sides from 160x120 to 3840x2880 (for example 1440x1080 or "
               "960x720)";
    if (settings.fps < 0 || settings.fps > kMaxRecordFps)
        return "--record-fps: " + std::to_string(settings.fps) + " is not a frame rate from 1 to 240";
    return {};
}

} // namespace gm
