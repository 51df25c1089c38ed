// What some tests need from the machine they run on: a display for the window, ffmpeg and
// ffprobe to look at recordings, taskset. CI (CI=true) has all of them, so there a lack of one
// fails the test; elsewhere the test is skipped and says what is missing.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace gm::test_machine {

inline bool underCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

} // namespace gm::test_machine

// Ends the test (from its body or SetUp) as a failure under CI=true and as a skip elsewhere,
// with `why` (a std::string or text) as the message either way.
#define GM_SKIP_OR_FAIL(why)                                                                                 \
    do {                                                                                                     \
        const std::string gmWhy = (why);                                                                     \
        if (::gm::test_machine::underCi()) GTEST_FAIL() << gmWhy << " (CI=true: a failure, not a skip)";     \
        GTEST_SKIP() << gmWhy;                                                                               \
    } while (false)
