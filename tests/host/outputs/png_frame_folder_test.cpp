/*
 * Lets a short show run on a headless machine and checks the folder of PNG frames and the
 * index.csv that the output leaves. The show ends by an exception at the host's time limit;
 * host.finish then closes the outputs, and after that the files are read back. What they should
 * hold comes from a second output on the same host, from a run with another number of encoders, or
 * from a snapshot of the folder taken beforehand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <png.h>
#include <sstream>
#include <string>
#include <vector>

#include "host/common/stop_signals.h"
#include "host/headless/headless_host.h"
#include "host/outputs/png_frame_folder.h"
#include "machine/machine.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

// A PNG as stored: palette indices for an indexed file, packed red, green and blue for an RGB one.
// A file that cannot be read gives these defaults, so its width is 0.
struct DecodedPng {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::vector<uint8_t> palette; // red, green, blue per entry
    std::vector<uint8_t> pixels;
    bool hasPhys = false;
    png_uint_32 physX = 0; // pixels per unit across
    png_uint_32 physY = 0; // and down
    int physUnit = -1;
};

DecodedPng readPng(const fs::path& path) {
    DecodedPng out;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (file == nullptr) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back here. What was put into out in the meantime cannot
    // be relied on after the jump, so a fresh value is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return DecodedPng{};
    }
    png_init_io(png, file.get());
    // The identity transform leaves indices and bit depth as they are in the file, so the tests
    // can check how the picture was stored.
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    out.hasPhys = png_get_pHYs(png, info, &out.physX, &out.physY, &out.physUnit) != 0;
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) != 0)
        for (int i = 0; i < entries; ++i)
            out.palette.insert(out.palette.end(), {palette[i].red, palette[i].green, palette[i].blue});
    // The rows belong to the PNG structures, so they are copied before those are destroyed. A
    // row's length is in bytes, not pixels: 96 RGB pixels at 8 bits take 288.
    png_bytepp rows = png_get_rows(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    for (int y = 0; y < out.height; ++y) out.pixels.insert(out.pixels.end(), rows[y], rows[y] + rowBytes);
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

// Keeps the scan-out of every frame it sees, to compare with the files.
struct ScanKeeper : Output {
    std::vector<IndexedFrame> frames;
    void finish(Ticks) override {}
    void onFrame(const FrameView& frame) override {
        frames.emplace_back();
        scanOut(frame, frames.back());
    }
};

// A few graphics frames with a pattern and a changed DAC entry, then text frames.
void shortShow(Machine& machine) {
    machine.setGraphicsMode();
    machine.setDacColor(7, 63, 32, 1);
    auto pixels = machine.frameBuffer();
    // 251 does not divide the row length, so neighbouring rows differ: in a 320-wide picture row 1
    // starts at 320 % 251 = 69.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 251);
    for (int i = 0; i < 3; ++i) machine.waitRetrace();
    machine.setTextMode80x50();
    machine.printAt(2, 3, 14, "Gravel");
    // Never returns: the way out is the ShowStopped thrown at the host's time limit, which callers
    // must expect.
    for (;;) machine.waitRetrace();
}

class PngFrameFolderTest : public testing::Test {
  protected:
    ScratchFolder scratch;
    const fs::path folder = scratch.path();
};

TEST_F(PngFrameFolderTest, WritesEveryFrameAsItsIndexedPictureAndListsIt) {
    // The first picture is listed at 0.014268 s, so 0.1 s holds about seven, enough for both
    // graphics and text.
    HeadlessHost host{{.until = secondsToTicks(0.1)}};
    ScanKeeper kept;
    PngFrameFolder files((folder / "new" / "sub").string()); // made when missing
    host.addOutput(kept);
    host.addOutput(files);
    Machine machine(host);
    EXPECT_THROW(shortShow(machine), ShowStopped);
    host.finish(machine.board().now());

    ASSERT_GE(kept.frames.size(), 5u);
    bool sawText = false;
    bool sawGraphics = false;
    for (size_t i = 0; i < kept.frames.size(); ++i) {
        const IndexedFrame& expected = kept.frames[i];
        const DecodedPng png =
            readPng(folder / "new" / "sub" / PngFrameFolder::frameFileName(static_cast<int64_t>(i + 1)));
        // A missing or unreadable file stops the test here. The comparisons below need that:
        // std::equal walks the decoded bytes, and an empty vector would equal anything.
        ASSERT_EQ(png.width, expected.width) << "frame " << i + 1;
        ASSERT_EQ(png.height, expected.height);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_TRUE(std::equal(png.palette.begin(), png.palette.end(), expected.palette.begin()));
        EXPECT_EQ(png.palette.size(), 768u);
        EXPECT_TRUE(std::equal(png.pixels.begin(), png.pixels.end(), expected.pixels.begin()))
            << "frame " << i + 1;
        // Shown at 4:3: a 320 x 200 pixel is 6:5 taller than wide, a 720 x 400 one 27:20.
        EXPECT_TRUE(png.hasPhys);
        EXPECT_EQ(png.physX, expected.text ? 27u : 6u) << "frame " << i + 1;
        EXPECT_EQ(png.physY, expected.text ? 20u : 5u);
        EXPECT_EQ(png.physUnit, PNG_RESOLUTION_UNKNOWN);
        (expected.text ? sawText : sawGraphics) = true;
    }
    EXPECT_TRUE(sawText);
    EXPECT_TRUE(sawGraphics);
    EXPECT_FALSE(fs::exists(folder / "new" / "sub" /
                            PngFrameFolder::frameFileName(static_cast<int64_t>(kept.frames.size() + 1))));

    std::ifstream index(folder / "new" / "sub" / "index.csv");
    std::string line;
    std::getline(index, line);
    EXPECT_EQ(line, "frame,time_s,mode,width,height");
    std::getline(index, line);
    EXPECT_EQ(line, "1,0.014268,graphics,320,200");
    size_t lines = 1;
    std::string last;
    while (std::getline(index, line)) {
        last = line;
        ++lines;
    }
    EXPECT_EQ(lines, kept.frames.size());
    // The inner find gives the first comma and the outer one the second, so frame number and time
    // are cut off and the mode and size remain.
    EXPECT_EQ(last.substr(last.find(',', last.find(',') + 1)), ",text,720,400");
}

TEST(FourByThreePixelsPerUnit, IsThePixelShapeOfA4By3PictureInLowestTerms) {
    struct Case {
        int width, height;
        uint32_t x, y;
    };
    for (const Case c : {Case{320, 200, 6, 5}, Case{720, 400, 27, 20}, Case{640, 480, 1, 1},
                         Case{320, 240, 1, 1}, Case{640, 200, 12, 5}}) {
        // The expected pairs are 3 x width to 4 x height in lowest terms: 640 x 200 gives 1920 to
        // 800, or 12 to 5, and 320 x 240 gives 960 to 960, or 1 to 1.
        const PixelsPerUnit shape = fourByThreePixelsPerUnit(c.width, c.height);
        EXPECT_EQ(shape.x, c.x) << c.width << "x" << c.height;
        EXPECT_EQ(shape.y, c.y) << c.width << "x" << c.height;
    }
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The files come from worker threads; what is in them, and in what order index.csv lists them,
// must not depend on how many there are.
TEST_F(PngFrameFolderTest, TheFilesAreTheSameWithAnyNumberOfEncoders) {
    for (const int encoders : {1, 3}) {
        HeadlessHost host{{.until = secondsToTicks(0.2)}};
        PngFrameFolder files((folder / std::to_string(encoders)).string(), false, 0, encoders);
        host.addOutput(files);
        Machine machine(host);
        EXPECT_THROW(shortShow(machine), ShowStopped);
        host.finish(machine.board().now());
        EXPECT_TRUE(host.failures().empty());
    }
    size_t compared = 0;
    // This loop finds a twin in folder 3 for each file of folder 1; the count below shows that
    // folder 3 holds nothing more.
    for (const auto& entry : fs::directory_iterator(folder / "1")) {
        const fs::path twin = folder / "3" / entry.path().filename();
        ASSERT_TRUE(fs::exists(twin)) << twin;
        EXPECT_EQ(fileText(entry.path()), fileText(twin)) << entry.path().filename();
        ++compared;
    }
    // At 0.014268 s a picture, 0.2 s makes about 14 PNGs besides index.csv; the bound keeps the
    // test from passing on a nearly empty folder.
    EXPECT_GE(compared, 10u);
    size_t others = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder / "3")) ++others;
    EXPECT_EQ(others, compared);
}

// What a folder holds: each file's name and bytes.
std::map<std::string, std::string> contentsOf(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_directory()) {
            // A folder is recorded too, with a slash and no bytes, so that one added or lost
            // changes the map even if it is empty.
            contents[fs::relative(entry.path(), folder).string() + "/"] = "";
            continue;
        }
        std::ifstream in(entry.path(), std::ios::binary);
        contents[fs::relative(entry.path(), folder).string()] =
            std::string(std::istreambuf_iterator<char>(in), {});
    }
    return contents;
}

// A frames folder of an earlier run: frames 1 to 3 and 50, its index and a file of the user's.
void earlierTake(const fs::path& frames) {
    fs::create_directories(frames);
    // Even a short run writes 1 to 3 again; 50 lies beyond the runs here and shows what becomes of
    // an old frame that no new one replaces.
    for (int64_t number : {1, 2, 3, 50})
        std::ofstream(frames / PngFrameFolder::frameFileName(number)) << "old";
    std::ofstream(frames / "index.csv") << "an earlier index";
    std::ofstream(frames / "notes.txt") << "the user's";
}

// A frame file that cannot be written (here a folder stands in its place) fails the output at a
// later frame or at the end, never silently; the output is dropped, and the folder holds what it
// held before: the frames written before are removed, those replaced are back.
TEST_F(PngFrameFolderTest, AFrameThatCannotBeWrittenFailsTheOutputAndLeavesTheFolderAsItWas) {
    earlierTake(folder / "frames");
    // The folder within keeps the obstacle from being empty, so a plain remove cannot clear it. It
    // is made before the snapshot and so must be found again afterwards.
    fs::create_directories(folder / "frames" / PngFrameFolder::frameFileName(4) / "in the way");
    const std::map<std::string, std::string> before = contentsOf(folder / "frames");
    HeadlessHost host{{.until = secondsToTicks(0.2)}};
    {
        // The block ends the output's life before the folder is compared, so what its destructor
        // does is included.
        PngFrameFolder files((folder / "frames").string(), true);
        host.addOutput(files);
        Machine machine(host);
        EXPECT_THROW(shortShow(machine), ShowStopped);
        host.finish(machine.board().now());
    }
    ASSERT_EQ(host.failures().size(), 1u);
    EXPECT_NE(host.failures()[0].find(PngFrameFolder::frameFileName(4)), std::string::npos)
        << host.failures()[0];
    EXPECT_EQ(contentsOf(folder / "frames"), before);
}

// While the run holds its outputs' names, a finished folder keeps what it replaced aside until
// the run commits its outputs: dropped then, the folder is as it was; committed, it holds this run.
TEST_F(PngFrameFolderTest, WhileTheRunHoldsItsOutputsTheReplacedFramesWaitForItsEnd) {
    for (const bool commit : {false, true}) {
        SCOPED_TRACE(commit ? "committed" : "dropped");
        const fs::path frames = folder / (commit ? "committed" : "dropped");
        earlierTake(frames);
        const std::map<std::string, std::string> before = contentsOf(frames);
        // Set before the output finishes, and ended in each pass by the commit or the drop below,
        // so the second pass begins with a hold of its own.
        holdCommits("");
        HeadlessHost host{{.until = secondsToTicks(0.05)}};
        {
            PngFrameFolder files(frames.string(), true);
            host.addOutput(files);
            Machine machine(host);
            EXPECT_THROW(shortShow(machine), ShowStopped);
            host.finish(machine.board().now());
            ASSERT_TRUE(host.failures().empty()) << host.failures()[0];
            if (commit) {
                EXPECT_TRUE(commitWholeFiles().empty());
            } else {
                dropHeldCommits();
            }
        }
        if (!commit) {
            EXPECT_EQ(contentsOf(frames), before);
            continue;
        }
        std::map<std::string, std::string> after = contentsOf(frames);
        // A result of 1 shows that the user's file survived, and takes it out of the count below.
        EXPECT_EQ(after.erase("notes.txt"), 1u);
        EXPECT_EQ(after.count(PngFrameFolder::frameFileName(50)), 0u);
        // Three pictures take 0.042804 s and a fourth would end at 0.057072 s, past the limit of
        // 0.05 s; index.csv makes four files.
        EXPECT_EQ(after.size(), 4u) << "frames 1 to 3 and index.csv";
        // The earlier take's file holds the text "old", which would decode to a width of 0.
        EXPECT_EQ(readPng(frames / PngFrameFolder::frameFileName(1)).width, 320);
        EXPECT_NE(after["index.csv"], "an earlier index");
    }
}

TEST_F(PngFrameFolderTest, RefusesAFolderThatCannotBeMade) {
    fs::create_directories(folder);
    // A plain file as part of the path makes creating the folder fail, and the error has to come
    // from the constructor, before a show begins.
    std::ofstream(folder / "plain-file") << "x";
    EXPECT_THROW(PngFrameFolder((folder / "plain-file" / "frames").string()), OutputError);
}

// Pictures of a frame's size tripled, coloured by the frame's number and its pixels.
struct FakePictures : FramePictures {
    // The pictures handed out point into this buffer and the next call overwrites it, so a picture
    // must be used or copied before then.
    std::vector<uint8_t> rgb;
    int asked = 0;
    PixelSize size() const override { return {96, 60}; }
    RgbPicture pictureOf(const FrameView& frame) override {
        ++asked;
        IndexedFrame scan;
        scanOut(frame, scan);
        // Rows wider than the picture, as a region of a larger one would be.
        rgb.assign(size_t(100) * 3 * 60, 0);
        // The factor 7 makes equal scan-outs differ from frame to frame: a pixel of 10 gives 24 in
        // frame 2 and 31 in frame 3, modulo 256. The 288 bytes of a row read as many scanned
        // pixels, which fits the 320-wide mode.
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 96 * 3; ++x)
                rgb[size_t(y) * 300 + size_t(x)] =
                    static_cast<uint8_t>(frame.number * 7 + scan.pixels[size_t(y * scan.width + x)]);
        return {.pixels = rgb.data(), .width = 96, .height = 60, .strideBytes = 300, .text = scan.text};
    }
    int showWidth() const override { return 48; }
    // The right half of the same buffer: the start moves 48 x 3 = 144 bytes along the row while
    // the stride stays 300.
    RgbPicture besideShowOf(const FrameView& frame) override {
        RgbPicture picture = pictureOf(frame);
        picture.pixels += 48 * 3;
        picture.width = 48;
        return picture;
    }
};

TEST_F(PngFrameFolderTest, WithPicturesWritesEachFramesPictureAsRgb) {
    HeadlessHost host{{.until = secondsToTicks(0.1)}};
    FakePictures pictures;
    std::vector<std::vector<uint8_t>> expected;
    struct Expect : Output {
        FakePictures* pictures;
        std::vector<std::vector<uint8_t>>* expected;
        void finish(Ticks) override {}
        void onFrame(const FrameView& frame) override {
            if (frame.number == 0) return;
            const RgbPicture p = pictures->pictureOf(frame);
            std::vector<uint8_t> packed;
            // Takes 288 of each row's 300 bytes, the layout readPng gives; the copy also outlives
            // the shared buffer.
            for (int y = 0; y < p.height; ++y)
                packed.insert(packed.end(), p.pixels + p.strideBytes * y,
                              p.pixels + p.strideBytes * y + 96 * 3);
            expected->push_back(std::move(packed));
        }
    } expect;
    expect.pictures = &pictures;
    expect.expected = &expected;
    PngFrameFolder files(folder.string(), false, 0, kPngEncoderThreads, &pictures);
    host.addOutput(expect);
    host.addOutput(files);
    Machine machine(host);
    EXPECT_THROW(shortShow(machine), ShowStopped);
    host.finish(machine.board().now());

    ASSERT_GE(expected.size(), 5u);
    for (size_t i = 0; i < expected.size(); ++i) {
        const DecodedPng png = readPng(folder / PngFrameFolder::frameFileName(static_cast<int64_t>(i + 1)));
        EXPECT_EQ(png.width, 96);
        EXPECT_EQ(png.height, 60);
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_RGB);
        EXPECT_FALSE(png.hasPhys); // square pixels
        EXPECT_EQ(png.pixels, expected[i]) << "frame " << i + 1;
    }
    std::ifstream index(folder / "index.csv");
    std::string line;
    std::getline(index, line);
    std::getline(index, line);
    // The size is that of the written picture, not the 320 x 200 of the screen.
    EXPECT_EQ(line, "1,0.014268,graphics,96,60");
    std::string last;
    while (std::getline(index, line)) last = line;
    EXPECT_TRUE(last.ends_with(",text,96,60")) << last;
}

} // namespace
} // namespace gm
