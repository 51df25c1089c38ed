/*
 * Checks the text of the window's title for combinations of player notes. Each row sets only the
 * notes it needs, leaves the others at their defaults and compares the whole title, so separators
 * and order count too.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/window/window_title.h"
#include "tests/support/case_name.h"

namespace gm {
namespace {

Ticks s(double seconds) { return secondsToTicks(seconds); }

struct TitleCase {
    const char* name;
    TitleNotes notes;
    const char* title;
};

class WindowTitles : public testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitles, NoteWhatThePlayerDoes) { EXPECT_EQ(windowTitle(GetParam().notes), GetParam().title); }

// Times are cut to whole seconds, not rounded: 65.9 s reads 1:05, and hours appear once needed, so
// 3725 s is 1:02:05. Some notes displace others: a seek shows its target 0:40 rather than the
// current 0:45, and muted replaces the volume. A frame or scene follows its position after a
// comma, while muted comes last behind a dash of its own.
INSTANTIATE_TEST_SUITE_P(
    Notes, WindowTitles,
    testing::Values(
        TitleCase{"Playing", TitleNotes{}, "Gravel Moon"},
        TitleCase{"Paused", TitleNotes{.paused = true, .at = s(65.9)}, "Gravel Moon \u2014 paused at 1:05"},
        TitleCase{"Seeking", TitleNotes{.seekingTo = s(40.0)}, "Gravel Moon \u2014 seeking to 0:40"},
        TitleCase{"SeekingWhilePaused", TitleNotes{.paused = true, .seekingTo = s(40.0), .at = s(45.0)},
                  "Gravel Moon \u2014 paused, seeking to 0:40"},
        TitleCase{"Landed", TitleNotes{.at = s(3725.0)}, "Gravel Moon \u2014 at 1:02:05"},
        TitleCase{"FrameStep", TitleNotes{.paused = true, .at = s(12.01), .frame = 842},
                  "Gravel Moon \u2014 paused at 0:12, frame 842"},
        TitleCase{"Chapter", TitleNotes{.at = s(47.9), .scene = "rotozoomer"},
                  "Gravel Moon \u2014 at 0:47, rotozoomer"},
        TitleCase{"Volume", TitleNotes{.volumePercent = 60}, "Gravel Moon \u2014 volume 60 %"},
        TitleCase{"MutedWhilePaused",
                  TitleNotes{.paused = true, .at = s(7.0), .muted = true, .volumePercent = 60},
                  "Gravel Moon \u2014 paused at 0:07 \u2014 muted"},
        TitleCase{"ViewWhileMuted", TitleNotes{.muted = true, .view = "music view beside the show"},
                  "Gravel Moon \u2014 music view beside the show \u2014 muted"}),
    CaseName());

} // namespace
} // namespace gm
