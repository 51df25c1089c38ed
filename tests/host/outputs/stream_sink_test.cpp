#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/fm_capture/dro_writer.h"
#include "host/fm_capture/vgm_writer.h"
#include "host/outputs/output_error.h"
#include "host/outputs/stem_writer.h"
#include "host/outputs/stream_sink.h"
#include "host/outputs/wav_writer.h"
#include "tests/support/capture_files.h"
#include "tests/support/case_name.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

// What a host that takes a stream sink's bytes as they come has once the file is whole: the
// stretches it took, in order, with the patches laid over them.
struct TakenFile {
    std::vector<uint8_t> bytes;
    void takeFrom(StreamSink& sink) {
        const std::span<const uint8_t> pending = sink.pending();
        bytes.insert(bytes.end(), pending.begin(), pending.end());
        sink.take();
    }
    std::vector<uint8_t> whole(StreamSink& sink) {
        takeFrom(sink);
        for (const StreamSink::Patch& patch : sink.patches())
            std::copy(patch.bytes.begin(), patch.bytes.end(), bytes.begin() + patch.offset);
        return bytes;
    }
};

TEST(StreamSink, AWriteBackOverBytesTakenAndBytesStillThereGivesTheFileAsWritten) {
    StreamSink sink("test.bin");
    TakenFile taken;
    std::vector<uint8_t> expected;
    auto write = [&](std::vector<uint8_t> bytes) {
        sink.write(bytes);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    };
    auto writeAt = [&](long offset, std::vector<uint8_t> bytes) {
        sink.writeAt(offset, bytes.data(), bytes.size());
        std::copy(bytes.begin(), bytes.end(), expected.begin() + offset);
    };
    write({1, 2, 3, 4, 5, 6});
    taken.takeFrom(sink);
    write({7, 8, 9, 10});
    writeAt(4, {40, 50, 60, 70}); // two bytes taken, two still there
    writeAt(1, {20});             // taken
    writeAt(8, {90, 100});        // still there
    taken.takeFrom(sink);
    write({11});
    writeAt(1, {21, 31}); // over the earlier patch: the later one counts
    sink.close();
    EXPECT_EQ(sink.size(), 11);
    EXPECT_TRUE(sink.whole());
    EXPECT_EQ(taken.whole(sink), expected);
    EXPECT_THROW(sink.writeAt(10, expected.data(), 2), OutputError);
}

// A second of a tone at the chip's rate, in blocks of the sizes a run hands out.
std::vector<std::vector<int16_t>> toneBlocks() {
    std::vector<std::vector<int16_t>> blocks;
    int64_t n = 0;
    for (int block = 0; block < 40; ++block) {
        std::vector<int16_t>& samples = blocks.emplace_back(700 + 29 * static_cast<size_t>(block));
        for (int16_t& s : samples)
            s = static_cast<int16_t>(12000 *
                                     std::sin(2 * M_PI * 440 * static_cast<double>(n++) / kFmSampleRateHz));
    }
    return blocks;
}

// Register writes over two seconds, as the player makes them.
void playWrites(Output& output) {
    for (int i = 0; i < 300; ++i) {
        const Ticks at = secondsToTicks(0.0067 * i);
        output.onFmWrite(at, static_cast<uint8_t>(0xA0 + i % 9), static_cast<uint8_t>(i));
        output.onFmWrite(at, static_cast<uint8_t>(0xB0 + i % 9), static_cast<uint8_t>(0x20 | i % 8));
    }
}

struct WriterCase {
    const char* name;
    // The writer of the file at a path, and of the same into a sink.
    std::function<std::unique_ptr<Output>(const std::string& path)> toFile;
    std::function<std::unique_ptr<Output>(std::unique_ptr<ByteSink> sink)> toSink;
    std::function<void(Output&)> feed;
};

class WriterIntoASink : public ::testing::TestWithParam<WriterCase> {};

// The bytes taken from the sink as the output is fed, once finished, are the file's.
TEST_P(WriterIntoASink, GivesTheBytesOfItsFile) {
    const WriterCase& c = GetParam();
    ScratchFolder scratch;
    const std::string path = (scratch / "out").string();
    {
        const std::unique_ptr<Output> file = c.toFile(path);
        c.feed(*file);
        file->finish(secondsToTicks(2.5));
    }
    StreamSink sink("out");
    TakenFile taken;
    const std::unique_ptr<Output> output = c.toSink(std::make_unique<StreamSinkRef>(sink));
    c.feed(*output);
    taken.takeFrom(sink);
    output->finish(secondsToTicks(2.5));
    ASSERT_TRUE(sink.whole());
    EXPECT_EQ(taken.whole(sink), testing::readFile(path));
}

const MusicTags kTags{.title = "Gravel Moon", .artist = "Tarn-Vey", .date = "1995"};

INSTANTIATE_TEST_SUITE_P(
    Writers, WriterIntoASink,
    ::testing::Values(
        WriterCase{
            "Wav", [](const std::string& p) { return std::make_unique<WavWriter>(p, kTags); },
            [](std::unique_ptr<ByteSink> s) { return std::make_unique<WavWriter>(std::move(s), kTags); },
            [](Output& o) {
                for (const std::vector<int16_t>& block : toneBlocks()) o.onAudio(block);
            }},
        WriterCase{
            "Vgm", [](const std::string& p) { return std::make_unique<VgmWriter>(p, kTags); },
            [](std::unique_ptr<ByteSink> s) { return std::make_unique<VgmWriter>(std::move(s), kTags); },
            playWrites},
        WriterCase{"Dro", [](const std::string& p) { return std::make_unique<DroWriter>(p); },
                   [](std::unique_ptr<ByteSink> s) { return std::make_unique<DroWriter>(std::move(s)); },
                   playWrites}),
    CaseName());

// Stems into sinks: those of the channels that sound are the folder's files; a silent channel's
// sink is let go of unfinished.
TEST(StemWriter, IntoSinksGivesTheFolderStemsAndLeavesTheSilentOnesUnfinished) {
    ScratchFolder scratch;
    auto feed = [](StemWriter& stems) {
        int64_t n = 0;
        for (int block = 0; block < 30; ++block) {
            std::vector<FmChannelFrame> frames(900 + 41 * static_cast<size_t>(block));
            for (FmChannelFrame& frame : frames) {
                frame = {};
                const double t = static_cast<double>(n++) / kFmSampleRateHz;
                frame[1] = static_cast<int32_t>(7000 * std::sin(2 * M_PI * 330 * t) + 800);
                frame[5] = static_cast<int32_t>(std::abs(5000 * std::sin(2 * M_PI * 55 * t)));
            }
            stems.onChannelAudio(frames);
        }
        stems.finish(0);
    };
    {
        StemWriter stems((scratch / "stems").string(), kTags);
        feed(stems);
    }
    std::vector<std::unique_ptr<StreamSink>> sinks;
    std::vector<TakenFile> taken(kFmChannels);
    StemWriter stems(
        [&](int channel) {
            sinks.push_back(std::make_unique<StreamSink>(StemWriter::stemFileName(channel)));
            return std::make_unique<StreamSinkRef>(*sinks.back());
        },
        kTags);
    feed(stems);
    ASSERT_EQ(sinks.size(), static_cast<size_t>(kFmChannels));
    for (int channel = 1; channel <= kFmChannels; ++channel) {
        StreamSink& sink = *sinks[static_cast<size_t>(channel - 1)];
        const fs::path file = scratch / "stems" / StemWriter::stemFileName(channel);
        EXPECT_EQ(sink.whole(), fs::exists(file)) << channel;
        if (sink.whole()) {
            EXPECT_EQ(taken[static_cast<size_t>(channel - 1)].whole(sink), testing::readFile(file.string()));
        }
    }
    EXPECT_TRUE(sinks[1]->whole());
    EXPECT_TRUE(sinks[5]->whole());
}

} // namespace
} // namespace gm
