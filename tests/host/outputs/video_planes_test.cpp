/*
 * Runs 2.5 seconds of the show headless and checks what the video output makes of them: each
 * frame's scaled planes, time, length and repeat flag, and the sound. The planes under test, a
 * collector and a WAV writer are fed by the same run. The collector copies every frame handed out
 * and separately keeps the unscaled picture and time of every frame shown, so the test can scale
 * the pictures itself and compare. The WAV serves as the reference for the sound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "driver/demo.h"
#include "driver/show_run.h"
#include "driver/show_snapshots.h"
#include "host/headless/headless_host.h"
#include "host/outputs/video_planes.h"
#include "host/outputs/wav_writer.h"
#include "machine/fm/nuked_fm_chip.h"
#include "tests/support/capture_files.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

// Beside the video's planes in the run, after them: takes each frame they hand out, as the page
// takes it, with the picture it stands for, and every frame the run shows.
class TakesFrames final : public Output {
  public:
    explicit TakesFrames(VideoPlanes& planes) : planes_(planes) {}
    void onFrame(const FrameView& frame) override {
        // A frame's length runs to the time of the next one, so what is waiting here belongs to an
        // earlier frame than the one being shown. The two lists therefore fill out of step and
        // match by index only once the run is finished.
        take();
        auto shown = std::make_unique<IndexedFrame>();
        scanOut(frame, *shown);
        shownPictures.push_back(std::move(shown));
        shownTimes.push_back(frame.time);
    }
    void finish(Ticks) override {}
    void take() {
        if (!planes_.hasFrame()) return;
        const VideoPlanes::Frame& frame = planes_.frame();
        // This copies the plane pointers, not the pixels. The pixels go into takenPlanes before
        // taken() gives the frame back, and the checks read only times and the repeat flag from
        // here.
        taken.push_back(frame);
        const size_t luma =
            static_cast<size_t>(frame.strides[0]) * static_cast<size_t>(planes_.size().height);
        // Two chroma planes, each a quarter of the luma: at a stride of 1440 and 1080 rows,
        // 1,555,200 bytes of luma and twice 388,800 of chroma, 2,332,800 in all.
        std::vector<uint8_t>& bytes = takenPlanes.emplace_back(luma + luma / 2);
        std::memcpy(bytes.data(), frame.planes[0], luma);
        std::memcpy(bytes.data() + luma, frame.planes[1], luma / 4);
        std::memcpy(bytes.data() + luma + luma / 4, frame.planes[2], luma / 4);
        planes_.taken();
    }

    std::vector<VideoPlanes::Frame> taken;
    std::vector<std::vector<uint8_t>> takenPlanes;
    std::vector<std::unique_ptr<IndexedFrame>> shownPictures;
    std::vector<Ticks> shownTimes;

  private:
    VideoPlanes& planes_;
};

int64_t microseconds(Ticks t) { return std::llround(ticksToSeconds(t) * 1e6); }

// From the end of the wireframe torus into the end scroller: graphics frames that all differ, and
// text frames that repeat (the scroller moves a step every 16 frames).
TEST(VideoPlanes, HandsOutEveryFrameScaledAtItsTimeWithItsLengthAndTheSoundAt48kHz) {
    ScratchFolder scratch;
    const Ticks from = secondsToTicks(90.0);
    const Ticks until = secondsToTicks(92.5);
    const ShowSnapshots table(builtInShowSnapshots());
    HeadlessHost host({.until = until, .startAt = from, .table = &table});
    VideoPlanes planes(PixelSize{1440, 1080});
    TakesFrames taker(planes);
    WavWriter wav((scratch / "sound.wav").string());
    host.addOutput(planes);
    host.addOutput(taker);
    host.addOutput(wav);
    NukedFmChip chip;
    ShowEvents events;
    ShowRun show(host, chip, false, events, [&](const PcBoard& board) { return host.start(board); });
    show.run();
    host.finish(show.machine.board().now());
    // The last frame has no successor to trigger its collection, so it is fetched here, after the
    // host has finished; without this the counts below would differ by one.
    taker.take();
    ASSERT_TRUE(host.failures().empty()) << host.failures().front();

    const size_t count = taker.shownPictures.size();
    ASSERT_GT(count, 150u);
    // The loop indexes both lists by i, so a mismatch has to stop the test here.
    ASSERT_EQ(taker.taken.size(), count);
    SharpScaler scaler(1440, 1080, ScaledFormat::Yuv420pBt709);
    std::vector<uint8_t> expected(1440 * 1080 * 3 / 2);
    uint8_t* const expectedPlanes[] = {expected.data(), expected.data() + 1440 * 1080,
                                       expected.data() + 1440 * 1080 * 5 / 4};
    const int strides[] = {1440, 720, 720};
    int repeats = 0;
    const std::vector<uint8_t>* picture = nullptr; // the planes of the last frame that was no repeat
    for (size_t i = 0; i < count; ++i) {
        const VideoPlanes::Frame& frame = taker.taken[i];
        EXPECT_EQ(frame.timeUs, microseconds(taker.shownTimes[i])) << i;
        const Ticks next = i + 1 < count ? taker.shownTimes[i + 1] : until - from;
        // Lengths must be differences of rounded times, not rounded differences, so that frames
        // join without gaps: from 10.4 to 20.8 the times round to 10 and 21, and the length must
        // be 11, not 10.
        EXPECT_EQ(frame.timeUs + frame.lengthUs, microseconds(next)) << i;
        const bool same = i > 0 && samePicture(*taker.shownPictures[i], *taker.shownPictures[i - 1]);
        EXPECT_EQ(frame.repeat, same) << i;
        if (frame.repeat) {
            ++repeats;
            continue;
        }
        scaler.scale(*taker.shownPictures[i], expectedPlanes, strides);
        EXPECT_TRUE(taker.takenPlanes[i] == expected) << "frame " << i << " is not the frame scaled sharply";
        picture = &taker.takenPlanes[i];
    }
    EXPECT_NE(picture, nullptr);
    // Together the two bounds demand more than ten repeats and more than ten new pictures, so
    // neither path of the loop goes nearly untested.
    EXPECT_GT(repeats, 10);
    EXPECT_LT(repeats, static_cast<int>(count) - 10);

    // The sound: as long as the video at 48 kHz, the WAV's samples within the rounding of floats
    // against 16 bits.
    const std::span<const float> sound = planes.sound();
    // For 2.5 seconds at 48 kHz this comes to 120,000 samples, counting those already taken and
    // those still held.
    EXPECT_EQ(planes.soundTaken() + static_cast<int64_t>(sound.size()),
              std::llround(ticksToSeconds(until - from) * kVideoSoundRateHz));
    const std::vector<int16_t> samples =
        testing::parseWav(testing::readFile((scratch / "sound.wav").string())).samples;
    ASSERT_GE(samples.size() + 2, sound.size());
    int apart = 0;
    double loudest = 0;
    for (size_t i = 0; i < std::min(samples.size(), sound.size()); ++i) {
        apart = std::max(apart, static_cast<int>(std::abs(std::lround(sound[i] * 32768.0) - samples[i])));
        loudest = std::max(loudest, std::abs(static_cast<double>(sound[i])));
    }
    // Two silent tracks would also agree, hence the check on loudness that follows.
    EXPECT_LE(apart, 2);
    EXPECT_GT(loudest, 0.05);
}

} // namespace
} // namespace gm
