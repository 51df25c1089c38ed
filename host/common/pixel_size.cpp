/*
 * Splits the text at its first x and reads both sides as whole numbers, so "640x480x2" fails
 * because "480x2" does not parse to its end.
 */
#include "host/common/pixel_size.h"

#include <charconv>

namespace gm {

namespace {

std::optional<int> parsePositive(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow of int comes back as an error, and a minus sign parses but fails the sign test.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

} // namespace

std::optional<PixelSize> parsePixelSize(std::string_view text) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const std::optional<int> width = parsePositive(text.substr(0, x));
    const std::optional<int> height = parsePositive(text.substr(x + 1));
    if (!width || !height) return std::nullopt;
    return PixelSize{*width, *height};
}

} // namespace gm
