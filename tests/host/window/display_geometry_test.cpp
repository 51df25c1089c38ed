/*
 * Checks the window's pixel arithmetic and when the mouse cursor is shown. The geometry tests are
 * tables: a row holds sizes and the exact integers expected, and one parameterised body hands the
 * row to the function under test, so a change in rounding shows up as a failed row. No window is
 * opened, since the functions take plain sizes. The cursor test instead leads one object through
 * time, so its steps depend on the ones before them.
 */
#include <gtest/gtest.h>

#include "host/window/cursor_idle.h"
#include "host/window/display_geometry.h"
#include "tests/support/case_name.h"

namespace gm {
namespace {

struct LetterboxCase {
    const char* name;
    PixelSize output;
    PixelRect picture;
};

class Letterbox : public testing::TestWithParam<LetterboxCase> {};

TEST_P(Letterbox, KeepsFourByThreeCentred) { EXPECT_EQ(letterbox4x3(GetParam().output), GetParam().picture); }

// The larger 4:3 rectangle that fits is centred, with whole-pixel division. For 1920 x 1080 the
// width is 1080 * 4 / 3 = 1440 and the left bar (1920 - 1440) / 2 = 240. At 641 x 480 one column
// is spare and 1 / 2 rounds to 0, so it ends up on the right. At 1 x 1 the height 3 / 4 rounds to
// 0, which gives an empty picture.
INSTANTIATE_TEST_SUITE_P(
    Outputs, Letterbox,
    testing::Values(LetterboxCase{"SameShape", {960, 720}, {0, 0, 960, 720}},
                    LetterboxCase{"WideOutput", {1920, 1080}, {240, 0, 1440, 1080}}, // bars left and right
                    LetterboxCase{"TallOutput", {800, 1000}, {0, 200, 800, 600}},    // bars above and below
                    LetterboxCase{"OneColumnTooWide", {641, 480}, {0, 0, 640, 480}},
                    LetterboxCase{"OnePixel", {1, 1}, {0, 0, 1, 0}}),
    CaseName());

struct LayoutCase {
    const char* name;
    PixelSize output;
    WindowView view;
    WindowLayout layout;
};

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, PutsTheShowAtFourByThreeAndTheMusicViewBesideItOrAlone) {
    EXPECT_EQ(windowLayout(GetParam().output, GetParam().view), GetParam().layout);
}

// The music view's width is settled first and the show is letterboxed in what is left. At 1024
// wide, 1024 / 4 = 256 is raised to 320, leaving 704; the show is then 704 * 3 / 4 = 528 high with
// (768 - 528) / 2 = 120 above it. At 400 wide, 320 would pass the half, so both parts get 200. An
// empty {} is the part that a view leaves out.
INSTANTIATE_TEST_SUITE_P(
    Outputs, Layout,
    testing::Values(
        LayoutCase{"ShowAlone", {1920, 1080}, WindowView::Show, {{240, 0, 1440, 1080}, {}}},
        LayoutCase{
            "BesideAQuarter", {1920, 1080}, WindowView::Beside, {{0, 0, 1440, 1080}, {1440, 0, 480, 1080}}},
        // A quarter is less than the view's least width: it gets that, the show the rest.
        LayoutCase{
            "BesideAtLeast320", {1024, 768}, WindowView::Beside, {{0, 120, 704, 528}, {704, 0, 320, 768}}},
        // Never more than half the window.
        LayoutCase{
            "BesideInANarrowWindow", {400, 300}, WindowView::Beside, {{0, 75, 200, 150}, {200, 0, 200, 300}}},
        LayoutCase{"MusicAlone", {1280, 720}, WindowView::Music, {{}, {0, 0, 1280, 720}}},
        LayoutCase{"ScopesAlone", {1280, 720}, WindowView::Scopes, {{}, {0, 0, 1280, 720}}}),
    CaseName());

TEST(WindowViews, VGoesFromTheShowToBesideToTheViewAloneAndBack) {
    EXPECT_EQ(nextWindowView(WindowView::Show), WindowView::Beside);
    EXPECT_EQ(nextWindowView(WindowView::Beside), WindowView::Music);
    EXPECT_EQ(nextWindowView(WindowView::Music), WindowView::Scopes);
    EXPECT_EQ(nextWindowView(WindowView::Scopes), WindowView::Show);
}

struct PreScaleCase {
    const char* name;
    PixelSize frame;
    PixelSize picture;
    int maxTexture;
    PixelSize preScaled;
};

class SharpPreScale : public testing::TestWithParam<PreScaleCase> {};

TEST_P(SharpPreScale, IsTheSmallestWholeMultipleCoveringThePicture) {
    const PreScaleCase& c = GetParam();
    EXPECT_EQ(sharpPreScale(c.frame, c.picture, c.maxTexture), c.preScaled);
}

// Each axis takes its own whole factor, rounded up: 960 / 320 = 3 and 720 / 200 = 3.6, so 4. With
// a limit of 2048 the factors 9 and 11 would be too large, so they drop to the largest that fit, 6
// (1920) and 10 (2000), and the result no longer covers the picture.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SharpPreScale,
    testing::Values(PreScaleCase{"GraphicsAt960x720", {320, 200}, {960, 720}, 8192, {960, 800}},     // x3, x4
                    PreScaleCase{"GraphicsAt1280x960", {320, 200}, {1280, 960}, 8192, {1280, 1000}}, // x4, x5
                    PreScaleCase{"TextAt960x720", {720, 400}, {960, 720}, 8192, {1440, 800}},        // x2, x2
                    PreScaleCase{"SmallerThanTheFrame", {720, 400}, {640, 300}, 8192, {720, 400}},   // x1
                    PreScaleCase{"CappedByTheTextureLimit", {320, 200}, {2880, 2160}, 2048, {1920, 2000}}),
    CaseName());

struct WindowCase {
    const char* name;
    PixelSize desktop;
    PixelSize window;
};

class DefaultWindow : public testing::TestWithParam<WindowCase> {};

TEST_P(DefaultWindow, IsThreeQuartersOfTheDesktopAtFourByThree) {
    EXPECT_EQ(defaultWindowSize(GetParam().desktop), GetParam().window);
}

// Three quarters of 1920 x 1080 is 1440 x 810, and the 4:3 shape inside that is 1080 x 810. On
// 1280 x 1024 the width decides: 960 x 768 gives 960 x 720. The 800 x 600 desktop would give 600 x
// 450, but the row expects 640 x 480 as a lower bound.
INSTANTIATE_TEST_SUITE_P(Desktops, DefaultWindow,
                         testing::Values(WindowCase{"FullHd", {1920, 1080}, {1080, 810}},
                                         WindowCase{"Sxga", {1280, 1024}, {960, 720}},
                                         WindowCase{"Uhd", {3840, 2160}, {2160, 1620}},
                                         WindowCase{"Svga", {800, 600}, {640, 480}}),
                         CaseName());

struct FitCase {
    const char* name;
    PixelSize asked;
    PixelSize desktop;
    WindowSizeChoice expected;
};

class WindowSizeFit : public testing::TestWithParam<FitCase> {};

TEST_P(WindowSizeFit, RaisesToTheMinimumAndFitsTheDesktopKeepingTheShape) {
    const WindowSizeChoice choice = fitWindowSize(GetParam().asked, GetParam().desktop);
    EXPECT_EQ(choice.size, GetParam().expected.size);
    EXPECT_EQ(choice.raised, GetParam().expected.raised);
    EXPECT_EQ(choice.clamped, GetParam().expected.clamped);
}

// Each side is raised to 320 x 240 on its own, so 1000 x 100 becomes 1000 x 240 and loses its
// shape. Shrinking uses one factor for both sides: 3000 x 600 is scaled by 1920 / 3000 to 1920 x
// 384. When both apply, the minimum wins over the shape: 320 x 3000 scaled to 1080 high would be
// about 115 wide, yet 320 is kept and both flags are set. A desktop of 0 x 0 sets no upper limit.
INSTANTIATE_TEST_SUITE_P(
    Sizes, WindowSizeFit,
    testing::Values(FitCase{"FitsAsAsked", {1280, 960}, {1920, 1080}, {{1280, 960}, false, false}},
                    FitCase{"TheDesktopExactly", {1920, 1080}, {1920, 1080}, {{1920, 1080}, false, false}},
                    FitCase{"TooLargeBothWays", {5000, 3750}, {1920, 1080}, {{1440, 1080}, false, true}},
                    FitCase{"TooWideOnly", {3000, 600}, {1920, 1080}, {{1920, 384}, false, true}},
                    FitCase{"TooTallOnly", {800, 2000}, {1920, 1080}, {{432, 1080}, false, true}},
                    FitCase{"BelowTheMinimum", {100, 75}, {1920, 1080}, {{320, 240}, true, false}},
                    FitCase{"OneSideBelowTheMinimum", {1000, 100}, {1920, 1080}, {{1000, 240}, true, false}},
                    FitCase{"NarrowAndTooTall", {100, 3000}, {1920, 1080}, {{320, 1080}, true, true}},
                    FitCase{"DesktopNotKnown", {5000, 3750}, {0, 0}, {{5000, 3750}, false, false}}),
    CaseName());

TEST(CursorIdle, ShowsAfterMovingForTwoSecondsAndNeverInFullscreen) {
    constexpr int64_t second = 1'000'000'000;
    CursorIdle cursor(10 * second);
    struct Step {
        int64_t nowNs;
        bool fullscreen;
        bool moved;
        bool shown;
    };
    // The constructor's time counts as a movement, so the cursor shows from 10 s and is gone at
    // exactly 12 s, one nanosecond after the last shown step. Fullscreen hides it without touching
    // the idle time: at 21 s + 1 ns it is back, because the move at 20 s is still recent. The last
    // step shows that even a fresh movement doesn't reveal it in fullscreen.
    const Step steps[] = {
        {10 * second, false, false, true},  {12 * second - 1, false, false, true},
        {12 * second, false, false, false}, {20 * second, false, true, true},
        {21 * second, true, false, false},  {21 * second + 1, false, false, true},
        {22 * second, false, false, false}, {30 * second, true, true, false},
    };
    for (const Step& step : steps) {
        if (step.moved) cursor.moved(step.nowNs);
        EXPECT_EQ(cursor.shown(step.nowNs, step.fullscreen), step.shown)
            << "at " << step.nowNs << (step.fullscreen ? " in fullscreen" : "");
    }
}

} // namespace
} // namespace gm
