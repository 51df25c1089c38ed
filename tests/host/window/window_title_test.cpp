#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "host/window/player.h"
#include "tests/support/case_name.h"

namespace gm {
namespace {

Ticks s(double seconds) { return secondsToTicks(seconds); }

struct SeekCase {
    const char* name;
    PlayerKey key;
    double from;
    std::optional<double> until;
    Ticks expected;
};

class SeekTargets : public testing::TestWithParam<SeekCase> {};

TEST_P(SeekTargets, AreFiveSecondsAwayOrTheStartWithinTheRun) {
    const SeekCase& c = GetParam();
    EXPECT_EQ(seekTarget(c.key, s(c.from), c.until ? std::optional<Ticks>(s(*c.until)) : std::nullopt),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Seeks, SeekTargets,
    testing::Values(SeekCase{"Back", PlayerKey::Back, 12.0, std::nullopt, s(7.0)},
                    SeekCase{"BackPastTheStart", PlayerKey::Back, 3.0, std::nullopt, 0},
                    SeekCase{"Ahead", PlayerKey::Ahead, 12.0, std::nullopt, s(17.0)},
                    SeekCase{"AheadWithinTheStopTime", PlayerKey::Ahead, 12.0, 20.0, s(17.0)},
                    // The last tick before the stop: the run lands on its last frame.
                    SeekCase{"AheadPastTheStopTime", PlayerKey::Ahead, 12.0, 15.0, s(15.0) - 1},
                    SeekCase{"BackFromPastTheStopTime", PlayerKey::Back, 30.0, 15.0, s(15.0) - 1},
                    SeekCase{"ToTheStart", PlayerKey::ToStart, 95.5, std::nullopt, 0}),
    CaseName());

TEST(Volume, StepsByATenthBetweenSilentAndFullAndMuteKeepsIt) {
    Volume volume;
    EXPECT_EQ(volume.percent(), 100);
    EXPECT_FLOAT_EQ(volume.gain(), 1.0f); // the samples as they are
    volume.louder();
    EXPECT_EQ(volume.percent(), 100);
    for (int i = 0; i < 4; ++i) volume.quieter();
    EXPECT_EQ(volume.percent(), 60);
    EXPECT_FLOAT_EQ(volume.gain(), 0.36f);
    volume.toggleMute();
    EXPECT_TRUE(volume.muted());
    EXPECT_FLOAT_EQ(volume.gain(), 0.0f);
    volume.louder(); // heard once unmuted
    volume.toggleMute();
    EXPECT_EQ(volume.percent(), 70);
    EXPECT_FLOAT_EQ(volume.gain(), 0.49f);
    for (int i = 0; i < 12; ++i) volume.quieter();
    EXPECT_EQ(volume.percent(), 0);
    EXPECT_FLOAT_EQ(volume.gain(), 0.0f);
}

struct TitleCase {
    const char* name;
    TitleNotes notes;
    const char* title;
};

class WindowTitles : public testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitles, NoteWhatThePlayerDoes) { EXPECT_EQ(windowTitle(GetParam().notes), GetParam().title); }

INSTANTIATE_TEST_SUITE_P(
    Notes, WindowTitles,
    testing::Values(TitleCase{"Playing", TitleNotes{}, "Gravel Moon"},
                    TitleCase{"Paused", TitleNotes{true, std::nullopt, s(65.9), false, std::nullopt},
                              "Gravel Moon \u2014 paused at 1:05"},
                    TitleCase{"Seeking", TitleNotes{false, s(40.0), std::nullopt, false, std::nullopt},
                              "Gravel Moon \u2014 seeking to 0:40"},
                    TitleCase{"SeekingWhilePaused", TitleNotes{true, s(40.0), s(45.0), false, std::nullopt},
                              "Gravel Moon \u2014 paused, seeking to 0:40"},
                    TitleCase{"Landed", TitleNotes{false, std::nullopt, s(3725.0), false, std::nullopt},
                              "Gravel Moon \u2014 at 1:02:05"},
                    TitleCase{"Volume", TitleNotes{false, std::nullopt, std::nullopt, false, 60},
                              "Gravel Moon \u2014 volume 60 %"},
                    TitleCase{"MutedWhilePaused", TitleNotes{true, std::nullopt, s(7.0), true, 60},
                              "Gravel Moon \u2014 paused at 0:07 \u2014 muted"}),
    CaseName());

} // namespace
} // namespace gm
