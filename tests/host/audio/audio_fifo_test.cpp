#include <gtest/gtest.h>

#include <vector>

#include "host/audio/audio_fifo.h"

namespace gm {
namespace {

// One channel, room for 100 frames, play from 10 queued, trim above 50, fades of 4 frames.
AudioFifo smallFifo() { return AudioFifo(1, 100, 10, 50, 4); }

std::vector<float> ones(size_t n) { return std::vector<float>(n, 1.0f); }

// Frames 1, 2, 3, ...: which frame came out, and at what gain, can be read off.
std::vector<float> counting(size_t n) {
    std::vector<float> frames(n);
    for (size_t i = 0; i < n; ++i) frames[i] = static_cast<float>(i + 1);
    return frames;
}

std::vector<float> pull(AudioFifo& fifo, size_t n) {
    std::vector<float> out(n, -1.0f);
    fifo.pull(out.data(), n);
    return out;
}

TEST(AudioFifo, StaysSilentUntilPrefilledThenFadesIn) {
    AudioFifo fifo = smallFifo();
    fifo.push(ones(9).data(), 9);
    EXPECT_EQ(pull(fifo, 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(fifo.queuedFrames(), 9u);
    fifo.push(ones(1).data(), 1);
    EXPECT_EQ(pull(fifo, 6), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f, 1.0f}));
}

TEST(AudioFifo, RunningDryCountsAnUnderrunAndWaitsForThePrefillAgain) {
    AudioFifo fifo = smallFifo();
    fifo.push(ones(10).data(), 10);
    std::vector<float> out(12);
    EXPECT_EQ(fifo.pull(out.data(), 12), 10u); // 10 played, 2 of silence
    EXPECT_EQ(fifo.underruns(), 1);
    fifo.push(ones(5).data(), 5);
    EXPECT_EQ(pull(fifo, 2), (std::vector<float>{0, 0}));
    EXPECT_EQ(fifo.queuedFrames(), 5u);
}

TEST(AudioFifo, ATooLongQueueIsTrimmedToThePrefill) {
    AudioFifo fifo = smallFifo();
    std::vector<float> ramp(60);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    fifo.push(ramp.data(), ramp.size());
    EXPECT_EQ(fifo.queuedFrames(), 10u);
    EXPECT_EQ(fifo.framesDropped(), 50);
    const std::vector<float> out = pull(fifo, 10);
    EXPECT_FLOAT_EQ(out[9], 59.0f); // the newest frames are kept
}

TEST(AudioFifo, FadesOutToSilenceAndReportsIt) {
    AudioFifo fifo = smallFifo();
    fifo.push(ones(40).data(), 40);
    pull(fifo, 10); // past the fade-in
    fifo.startFadeOut();
    EXPECT_FALSE(fifo.fadedOut());
    EXPECT_EQ(pull(fifo, 6), (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f}));
    EXPECT_TRUE(fifo.fadedOut());
}

TEST(AudioFifo, AtTheEndOfTheSoundWhatIsQueuedPlaysOutFadingWithNoUnderrun) {
    AudioFifo fifo = smallFifo();
    fifo.push(ones(6).data(), 6); // short of the prefill
    EXPECT_EQ(pull(fifo, 2), (std::vector<float>{0, 0}));
    fifo.endOfSound();
    // Fading in (0, 1/4, 1/2, 3/4) and, over the last four frames, out (3/4, 1/2, 1/4, 0).
    EXPECT_EQ(pull(fifo, 8), (std::vector<float>{0.0f, 0.25f, 0.375f, 0.375f, 0.25f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(fifo.underruns(), 0);
}

TEST(AudioFifo, FadeOutOfAnEmptyQueueIsDoneAtOnce) {
    AudioFifo fifo = smallFifo();
    fifo.startFadeOut();
    pull(fifo, 1);
    EXPECT_TRUE(fifo.fadedOut());
}

TEST(AudioFifo, APauseFadesOutAndHoldsTheQueueAndGoingOnFadesInFromTheNextFrame) {
    AudioFifo fifo = smallFifo();
    fifo.push(counting(40).data(), 40);
    pull(fifo, 10); // frames 1 to 10, past the fade-in
    fifo.setPaused(true);
    EXPECT_EQ(pull(fifo, 6), (std::vector<float>{0.75f * 11, 0.5f * 12, 0.25f * 13, 0, 0, 0}));
    EXPECT_EQ(fifo.queuedFrames(), 27u); // the rest waits, as it was
    EXPECT_EQ(pull(fifo, 100), std::vector<float>(100, 0.0f));
    fifo.setPaused(false);
    // Every frame once, in order: none lost, none played twice.
    EXPECT_EQ(pull(fifo, 5), (std::vector<float>{0.25f * 14, 0.5f * 15, 0.75f * 16, 17, 18}));
    EXPECT_EQ(fifo.underruns(), 0);
    EXPECT_EQ(fifo.framesDropped(), 0);
}

TEST(AudioFifo, PausedItDoesNotStartPlaying) {
    AudioFifo fifo = smallFifo();
    fifo.setPaused(true);
    fifo.push(ones(20).data(), 20);
    EXPECT_EQ(pull(fifo, 4), std::vector<float>(4, 0.0f));
    fifo.setPaused(false);
    EXPECT_EQ(pull(fifo, 5), (std::vector<float>{0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));
}

TEST(AudioFifo, TheLevelMovesToANewValueAStepAFrameAndStaysThere) {
    AudioFifo fifo = smallFifo();
    fifo.push(ones(40).data(), 40);
    pull(fifo, 10);
    fifo.setLevel(0.25f); // a fade's length from full to silent: a quarter a frame here
    EXPECT_EQ(pull(fifo, 5), (std::vector<float>{0.75f, 0.5f, 0.25f, 0.25f, 0.25f}));
    fifo.setLevel(0.0f);
    EXPECT_EQ(pull(fifo, 3), (std::vector<float>{0.0f, 0.0f, 0.0f}));
    fifo.setLevel(1.0f);
    EXPECT_EQ(pull(fifo, 5), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.0f}));
    EXPECT_EQ(fifo.queuedFrames(), 40u - 23u); // muted, the sound goes on being played
}

TEST(AudioFifo, ACutFadesOutWhatPlaysDropsTheRestAndTheNextSoundStartsAfresh) {
    AudioFifo fifo = smallFifo();
    fifo.push(ones(40).data(), 40);
    pull(fifo, 10);
    EXPECT_EQ(fifo.cut(), 26u); // all but a fade's length
    EXPECT_EQ(pull(fifo, 6), (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(fifo.underruns(), 0);
    EXPECT_EQ(fifo.framesDropped(), 0); // a cut is no overflow
    fifo.push(counting(10).data(), 10);
    EXPECT_EQ(pull(fifo, 6), (std::vector<float>{0.0f, 0.25f * 2, 0.5f * 3, 0.75f * 4, 5, 6}));
}

TEST(AudioFifo, ACutWhilePausedOrEndingDropsEverything) {
    AudioFifo paused = smallFifo();
    paused.push(ones(40).data(), 40);
    pull(paused, 10);
    paused.setPaused(true);
    pull(paused, 4);
    EXPECT_EQ(paused.cut(), 27u); // 13 played, the last three fading
    EXPECT_EQ(paused.queuedFrames(), 0u);

    AudioFifo ending = smallFifo();
    ending.push(ones(20).data(), 20);
    pull(ending, 10);
    ending.endOfSound();
    ending.cut();
    // After the cut's fade a new sound is no end of one: it waits for its prefill again.
    pull(ending, 4);
    ending.push(ones(5).data(), 5);
    EXPECT_EQ(pull(ending, 3), std::vector<float>(3, 0.0f));
}

TEST(AudioFifo, FramesThatDoNotFitAreCountedAsDropped) {
    AudioFifo fifo = smallFifo();
    fifo.push(counting(120).data(), 120);
    EXPECT_EQ(fifo.framesDropped(), 110); // 20 found no room, 90 went to trim the queue
    EXPECT_EQ(fifo.queuedFrames(), 10u);
}

} // namespace
} // namespace gm
