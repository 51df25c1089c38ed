#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "host/fm_capture/dro_writer.h"
#include "host/fm_capture/fm_capture_file.h"
#include "host/fm_capture/vgm_writer.h"
#include "host/outputs/wav_writer.h"
#include "machine/fm/fm_chip.h"
#include "tests/support/capture_files.h"
#include "tests/support/media_tools.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

using testing::parseDro;
using testing::parseVgm;
using testing::parseWav;
using testing::readFile;
using testing::u32At;

struct Write {
    Ticks time;
    uint8_t reg, value;
};

// Two bursts of a few writes 10 us apart, 20 ms between them, then a long silence.
const std::vector<Write> kWrites = {
    {secondsToTicks(0.5), 0xB0, 0x00},       {secondsToTicks(0.5) + 140, 0x20, 0x02},
    {secondsToTicks(0.5) + 280, 0xA0, 0x57}, {secondsToTicks(0.5) + 420, 0xB0, 0x29},
    {secondsToTicks(0.52), 0xA8, 0x11},      {secondsToTicks(0.52) + 140, 0xF5, 0x03},
    {secondsToTicks(3.2), 0xB8, 0x00},
};
const Ticks kEnd = secondsToTicks(4.0);

template <typename Writer> void capture(Writer& writer) {
    for (const Write& w : kWrites) writer.onFmWrite(w.time, w.reg, w.value);
    writer.finish(kEnd);
}

// The file worked out by hand: the 100h-byte header; the commands from 100h: eight writes of
// three bytes (the power-on write and the fixture's seven), five waits of three bytes and the end
// byte, 28h bytes up to 128h; then the GD3 tag, 12 bytes and 49 UTF-16 characters (the eleven
// fields' 38 letters and their 11 closing zeros), 98 bytes. 406 bytes in all.
TEST(VgmWriter, HeaderTagAndCommandsAsCommonPlayersReadThem) {
    const ScratchFolder scratch;
    const std::string path = (scratch / "header.vgm").string();
    {
        VgmWriter writer(path, MusicTags{"Title", "Someone", "1999"});
        capture(writer);
    }
    const auto b = readFile(path);
    ASSERT_EQ(b.size(), 406u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "Vgm ");
    EXPECT_EQ(u32At(b, 0x04), 402u) << "end of file, from 04h";
    EXPECT_EQ(u32At(b, 0x08), 0x171u);
    EXPECT_EQ(u32At(b, 0x14), 0x114u) << "the GD3 tag at 128h, from 14h";
    EXPECT_EQ(u32At(b, 0x18), 176400u) << "4 s at 44.1 kHz";
    EXPECT_EQ(u32At(b, 0x1C), 0u);
    EXPECT_EQ(u32At(b, 0x34), 0xCCu) << "the commands at 100h, from 34h";
    EXPECT_EQ(u32At(b, 0x50), 3579545u);

    EXPECT_EQ(std::string(b.begin() + 0x128, b.begin() + 0x12C), "Gd3 ");
    EXPECT_EQ(u32At(b, 0x12C), 0x100u);
    EXPECT_EQ(u32At(b, 0x130), 98u);
    // Track, game, system, author (each English then Japanese), date, who made it, notes.
    const std::vector<std::string> fields = {"Title", "",     "Title",       "", "IBM PC", "", "Someone",
                                             "",      "1999", "gravel-moon", ""};
    EXPECT_EQ(testing::gd3Fields(b), fields);

    const auto vgm = parseVgm(b);
    EXPECT_TRUE(vgm.ended);
    EXPECT_EQ(vgm.endOfData, 0x128u);
    EXPECT_EQ(vgm.endSample, 176400);
    ASSERT_EQ(vgm.writes.size(), kWrites.size() + 1);
    EXPECT_EQ(vgm.writes[0].reg, 0x01) << "the power-on state comes first";
    EXPECT_EQ(vgm.writes[0].value, 0x20);
    for (size_t i = 0; i < kWrites.size(); ++i) {
        EXPECT_EQ(vgm.writes[i + 1].reg, kWrites[i].reg);
        EXPECT_EQ(vgm.writes[i + 1].value, kWrites[i].value);
    }
    // A burst is stored at its first write: 0.5 s is sample 22050, 0.52 s sample 22932 and 3.2 s
    // sample 141120, all exact at 44.1 kHz.
    const std::vector<int64_t> times = {0, 22050, 22050, 22050, 22050, 22932, 22932, 141120};
    for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(vgm.writes[i].time, times[i]) << "write " << i;
    // 141120 - 22932 = 118188 samples are more than one wait holds: two even halves. The last
    // notes sound on to 4 s.
    EXPECT_EQ(vgm.waits, (std::vector<int64_t>{22050, 882, 59094, 59094, 35280}));
}

TEST(VgmWriter, LongWaitsAreSplitIntoEvenWholePieces) {
    const ScratchFolder scratch;
    const std::string path = (scratch / "long.vgm").string();
    {
        VgmWriter writer(path);
        writer.onFmWrite((65535 + 10) * kCrystalHz / 44100 + 1000, 0xB0, 0); // just past one longest wait
        writer.finish(secondsToTicks(10.0));
    }
    const auto vgm = parseVgm(readFile(path));
    // The write falls at sample 65548: two waits of 32774. The 375452 samples left to 10 s take
    // six waits, the 2 left over from six even shares of 62575 going to the first two.
    EXPECT_EQ(vgm.waits, (std::vector<int64_t>{32774, 32774, 62576, 62576, 62575, 62575, 62575, 62575}));
    for (int64_t wait : vgm.waits) {
        EXPECT_GE(wait, 40);
        EXPECT_LE(wait, 65535);
    }
    EXPECT_EQ(vgm.endSample, 441000);
}

TEST(DroWriter, HeaderCodemapAndDelays) {
    const ScratchFolder scratch;
    const std::string path = (scratch / "header.dro").string();
    {
        DroWriter writer(path);
        capture(writer);
        EXPECT_EQ(writer.unmappedWrites(), 0);
    }
    const auto b = readFile(path);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "DBRAWOPL");
    EXPECT_EQ(testing::u16At(b, 0x08), 2u);
    EXPECT_EQ(testing::u16At(b, 0x0A), 0u);
    EXPECT_EQ(u32At(b, 0x10), 4000u);
    EXPECT_EQ(b[0x14], 0) << "OPL2";
    EXPECT_EQ(b[0x15], 0);
    EXPECT_EQ(b[0x16], 0);
    EXPECT_EQ(b[0x17], 0x7A);
    EXPECT_EQ(b[0x18], 0x7B);
    EXPECT_EQ(b[0x19], 122);

    // 15 pairs: the power-on write; a long and a short delay to 500 ms (256 + 244); four writes;
    // a short delay of 20 ms; two writes; 2680 ms as ten long delays and 120; one write; 800 ms
    // to the end as three long delays and 32.
    EXPECT_EQ(u32At(b, 0x0C), 15u);
    EXPECT_EQ(b.size(), 0x1Au + 122 + 2 * 15);
    const auto dro = parseDro(b);
    EXPECT_EQ(dro.pairs, 15u);
    const std::vector<uint8_t> start = {0x01, 0x04, 0x05, 0x08, 0xBD, 0x20, 0x40, 0x60, 0x80, 0xE0, 0x21};
    EXPECT_EQ(std::vector<uint8_t>(dro.codemap.begin(), dro.codemap.begin() + 11), start);
    EXPECT_EQ(dro.codemap[5 + 5 * 17], 0x35) << "the last operator offset is 21";
    EXPECT_EQ(dro.codemap[95], 0xA0);
    EXPECT_EQ(dro.codemap[121], 0xC8);
    EXPECT_EQ(dro.endMs, 4000);
    ASSERT_EQ(dro.writes.size(), kWrites.size() + 1);
    EXPECT_EQ(dro.writes[0].reg, 0x01);
    EXPECT_EQ(dro.writes[0].time, 0);
    for (size_t i = 1; i <= 4; ++i) EXPECT_EQ(dro.writes[i].time, 500);
    EXPECT_EQ(dro.writes[5].time, 520);
    EXPECT_EQ(dro.writes[6].time, 520);
    EXPECT_EQ(dro.writes[6].reg, 0xF5);
    EXPECT_EQ(dro.writes[7].time, 3200);
}

TEST(CaptureWriters, VgmAndDroHoldTheSameWritesAtTheSameTimes) {
    const ScratchFolder scratch;
    const std::string vgmPath = (scratch / "same.vgm").string(), droPath = (scratch / "same.dro").string();
    {
        VgmWriter vgm(vgmPath);
        DroWriter dro(droPath);
        capture(vgm);
        capture(dro);
    }
    const auto vgm = parseVgm(readFile(vgmPath));
    const auto dro = parseDro(readFile(droPath));
    ASSERT_EQ(vgm.writes.size(), dro.writes.size());
    for (size_t i = 0; i < vgm.writes.size(); ++i) {
        EXPECT_EQ(vgm.writes[i].reg, dro.writes[i].reg) << i;
        EXPECT_EQ(vgm.writes[i].value, dro.writes[i].value) << i;
        EXPECT_NEAR(static_cast<double>(vgm.writes[i].time) / 44.1, static_cast<double>(dro.writes[i].time),
                    1.0)
            << i;
    }
}

TEST(CaptureWriters, AnUnwritablePathIsReportedWhenOpened) {
    const std::string path = "/dev/null/out"; // a folder that cannot be made
    for (const std::string ext : {".wav", ".vgm", ".dro"}) {
        try {
            if (ext == ".wav") WavWriter w(path + ext);
            if (ext == ".vgm") VgmWriter w(path + ext);
            if (ext == ".dro") DroWriter w(path + ext);
            ADD_FAILURE() << ext << " opened";
        } catch (const OutputError& e) {
            EXPECT_NE(std::string(e.what()).find(path + ext), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
        }
    }
}

// One second of a 1 kHz tone at the chip's rate comes out as one second at 48 kHz, same pitch.
// The chip's rate is exactly crystal / 288, a little under 49,716 Hz, so the count may be one over.
TEST(WavWriter, ResamplesToFortyEightKilohertzMono) {
    std::vector<int16_t> tone(kFmSampleRateHz);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(
            std::lround(8000.0 * std::sin(2 * M_PI * 1000.0 * static_cast<double>(i) / kFmSampleRateHz)));
    std::vector<uint8_t> files[2];
    for (int run = 0; run < 2; ++run) {
        const ScratchFolder scratch;
        const std::string path = (scratch / "tone.wav").string();
        {
            WavWriter writer(path);
            for (size_t at = 0; at < tone.size(); at += 813)
                writer.onAudio(
                    std::span<const int16_t>(tone).subspan(at, std::min<size_t>(813, tone.size() - at)));
            writer.finish(secondsToTicks(1.0));
            EXPECT_NEAR(static_cast<double>(writer.framesWritten()), 48000, 1);
        }
        files[run] = readFile(path);
    }
    EXPECT_EQ(files[0], files[1]);
    const auto wav = parseWav(files[0]);
    EXPECT_EQ(wav.sampleRate, 48000u);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bits, 16);
    ASSERT_NEAR(static_cast<double>(wav.samples.size()), 48000.0, 1.0);
    int crossings = 0;
    for (size_t i = 1000; i < 47000; ++i) crossings += (wav.samples[i - 1] < 0) != (wav.samples[i] < 0);
    EXPECT_NEAR(crossings, 2 * 1000 * 46000 / 48000, 2);
    int16_t peak = 0;
    for (size_t i = 1000; i < 47000; ++i) peak = std::max(peak, wav.samples[i]);
    EXPECT_NEAR(peak, 8000, 100);
}

// Sound as it is laid out in either form: a plain WAV while the sizes fit the limit, RF64
// (EBU Tech 3306) past it. The same samples in both, and sox and ffprobe read both.
TEST(WavWriter, BecomesRf64OnlyWhenTheSizesOutgrowTheLimit) {
    std::vector<int16_t> sound(kFmSampleRateHz / 10);
    for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<int16_t>((i * 37) % 2000 - 1000);
    struct Case {
        const char* name;
        uint64_t limit;
        bool rf64;
    };
    std::vector<int16_t> plainSamples;
    for (const Case c : {Case{"plain", 0xFFFFFFFF, false}, Case{"large", 1000, true}}) {
        SCOPED_TRACE(c.name);
        const ScratchFolder scratch;
        const std::string path = (scratch / "sound.wav").string();
        int64_t frames = 0;
        {
            WavWriter writer(path, MusicTags{"T", "A", ""}, c.limit);
            writer.onAudio(sound);
            writer.finish(secondsToTicks(0.1));
            frames = writer.framesWritten();
        }
        const auto b = readFile(path);
        const auto wav = parseWav(b);
        ASSERT_NEAR(static_cast<double>(frames), 4800, 1);
        const std::vector<std::string> chunks = {c.rf64 ? "ds64" : "JUNK", "fmt ", "LIST", "data"};
        EXPECT_EQ(wav.chunks, chunks);
        EXPECT_EQ(u32At(b, 16), 28u) << "the ds64 place is 28 bytes";
        const size_t data = b.size() - static_cast<size_t>(2 * frames);
        EXPECT_EQ(
            std::string(b.begin() + static_cast<long>(data) - 8, b.begin() + static_cast<long>(data) - 4),
            "data");
        if (c.rf64) {
            EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RF64");
            EXPECT_EQ(u32At(b, 4), 0xFFFFFFFFu);
            EXPECT_EQ(testing::u64At(b, 20), b.size() - 8) << "RIFF size";
            EXPECT_EQ(testing::u64At(b, 28), static_cast<uint64_t>(2 * frames)) << "data size";
            EXPECT_EQ(testing::u64At(b, 36), static_cast<uint64_t>(frames)) << "sample count";
            EXPECT_EQ(u32At(b, 44), 0u) << "no size table";
            EXPECT_EQ(u32At(b, data - 4), 0xFFFFFFFFu);
            EXPECT_EQ(wav.samples, plainSamples) << "the same samples as the plain file";
        } else {
            EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
            EXPECT_EQ(u32At(b, 4), b.size() - 8);
            EXPECT_TRUE(std::all_of(b.begin() + 20, b.begin() + 48, [](uint8_t x) { return x == 0; }));
            EXPECT_EQ(u32At(b, data - 4), static_cast<uint32_t>(2 * frames));
            plainSamples = wav.samples;
        }
        if (std::system("sox --version >/dev/null 2>&1") == 0) {
            EXPECT_EQ(testing_media::runCommand("soxi -s " + testing_media::quoted(path)),
                      std::to_string(frames) + "\n");
        }
        EXPECT_EQ(wav.samples.size(), static_cast<size_t>(frames));
        if (testing_media::haveMediaTools()) {
            EXPECT_EQ(testing_media::probe(path, "-select_streams a", "stream=duration_ts"),
                      std::vector<std::string>{std::to_string(frames)});
            EXPECT_EQ(testing_media::decodeSound(path), wav.samples) << "as ffmpeg decodes it";
        }
    }
    GM_NEED_MEDIA_TOOLS(); // for ffprobe's and ffmpeg's reading; the rest has been checked
}

} // namespace
} // namespace gm

namespace gm {
namespace {

TEST(FmCaptureFile, FormatByExtension) {
    struct Case {
        const char* path;
        std::optional<FmCaptureFormat> format;
    };
    const Case cases[] = {
        {"song.vgm", FmCaptureFormat::Vgm},
        {"out/SONG.DRO", FmCaptureFormat::Dro},
        {"a.b/song.Vgm", FmCaptureFormat::Vgm},
        {"song.vgz", std::nullopt},
        {"song", std::nullopt},
        {"dir.vgm/song", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(fmCaptureFormatOf(c.path), c.format) << c.path;
}

} // namespace
} // namespace gm
