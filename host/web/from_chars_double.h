// The libc++ of Debian's emscripten (3.1.6) has no floating-point std::from_chars; the web
// build force-includes this into the code that reads decimal seconds. It reads the plain
// decimal numbers that code admits ("12", "12.5", ".5") with strtod in the C locale.
#pragma once

#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace std {

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    const std::string text(first, last);
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, std::errc::invalid_argument};
    value = parsed;
    return {first + (end - text.c_str()), std::errc()};
}

} // namespace std
