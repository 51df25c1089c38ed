#include <gtest/gtest.h>

#include "host/player/volume.h"

namespace gm {
namespace {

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
    volume.toggleMute();
    EXPECT_EQ(volume.percent(), 60) << "back at the volume it had";
    for (int i = 0; i < 12; ++i) volume.quieter();
    EXPECT_EQ(volume.percent(), 0);
    EXPECT_FLOAT_EQ(volume.gain(), 0.0f);
}

// Muted, a step up brings the sound back a step louder (as a video player does); a step down
// lowers the level it comes back at and stays muted.
TEST(Volume, WhileMutedUpBringsTheSoundBackAndDownStaysMuted) {
    Volume volume(80, true);
    volume.quieter();
    EXPECT_TRUE(volume.muted());
    EXPECT_EQ(volume.percent(), 70);
    EXPECT_FLOAT_EQ(volume.gain(), 0.0f);
    volume.louder();
    EXPECT_FALSE(volume.muted());
    EXPECT_EQ(volume.percent(), 80);
    EXPECT_FLOAT_EQ(volume.gain(), 0.64f);
}

TEST(Volume, ASliderSetsAnyLevelAndBringsTheSoundBackUnlessSilent) {
    Volume volume(50, true);
    volume.set(0);
    EXPECT_TRUE(volume.muted());
    volume.set(35);
    EXPECT_FALSE(volume.muted());
    EXPECT_EQ(volume.percent(), 35);
    volume.set(250);
    EXPECT_EQ(volume.percent(), 100);
}

} // namespace
} // namespace gm
