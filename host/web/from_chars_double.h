// The libc++ of Debian's emscripten (3.1.6) has no floating-point std::from_chars; the web
// build force-includes this into the code that reads show times (show_seconds.cpp). It reads
// what the native std::from_chars reads in its general format, and nothing more: an optional
// '-', then "inf", "infinity" or "nan" (any case; "nan(...)"), or decimal digits with an
// optional point and an optional exponent. No leading blanks, no '+', no hexadecimal. The number
// found is converted by strtod (correctly rounded, as from_chars is); a finite number too large
// for a double, or one that rounds to zero, is out of range and leaves `value` as it was.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace std {

namespace gm_from_chars {

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether [p, last) starts with `word`, in any case.
inline bool startsWithWord(const char* p, const char* last, const char* word) {
    for (; *word != '\0'; ++p, ++word) {
        if (p == last || (*p | 0x20) != *word) return false;
    }
    return true;
}

} // namespace gm_from_chars

inline from_chars_result from_chars(const char* first, const char* last, double& value) {
    using namespace gm_from_chars;
    const char* p = first;
    const bool negative = p != last && *p == '-';
    if (negative) ++p;
    if (startsWithWord(p, last, "inf")) {
        p += startsWithWord(p, last, "infinity") ? 8 : 3;
        value = negative ? -numeric_limits<double>::infinity() : numeric_limits<double>::infinity();
        return {p, errc()};
    }
    if (startsWithWord(p, last, "nan")) {
        p += 3;
        const char* q = p;
        if (q != last && *q == '(') {
            ++q;
            while (q != last && (isDigit(*q) || ((*q | 0x20) >= 'a' && (*q | 0x20) <= 'z') || *q == '_')) ++q;
            if (q != last && *q == ')') p = q + 1;
        }
        value = negative ? -numeric_limits<double>::quiet_NaN() : numeric_limits<double>::quiet_NaN();
        return {p, errc()};
    }
    bool anyDigit = false;
    bool nonZeroDigit = false;
    auto digits = [&] {
        for (; p != last && isDigit(*p); ++p) {
            anyDigit = true;
            nonZeroDigit = nonZeroDigit || *p != '0';
        }
    };
    digits();
    if (p != last && *p == '.') {
        ++p;
        digits();
    }
    if (!anyDigit) return {first, errc::invalid_argument};
    if (p != last && (*p == 'e' || *p == 'E')) {
        const char* q = p + 1;
        if (q != last && (*q == '+' || *q == '-')) ++q;
        if (q != last && isDigit(*q)) {
            while (q != last && isDigit(*q)) ++q;
            p = q;
        }
    }
    const string text(first, p);
    const double parsed = strtod(text.c_str(), nullptr);
    if (std::isinf(parsed) || (parsed == 0 && nonZeroDigit)) return {p, errc::result_out_of_range};
    value = parsed;
    return {p, errc()};
}

} // namespace std
