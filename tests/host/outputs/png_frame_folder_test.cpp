#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <png.h>
#include <sstream>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "host/outputs/png_frame_folder.h"
#include "machine/machine.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

struct DecodedPng {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int colourType = 0;
    std::vector<uint8_t> palette; // red, green, blue per entry
    std::vector<uint8_t> pixels;
};

DecodedPng readPng(const fs::path& path) {
    DecodedPng out;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (file == nullptr) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return DecodedPng{};
    }
    png_init_io(png, file.get());
    png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    out.bitDepth = png_get_bit_depth(png, info);
    out.colourType = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) != 0)
        for (int i = 0; i < entries; ++i)
            out.palette.insert(out.palette.end(), {palette[i].red, palette[i].green, palette[i].blue});
    png_bytepp rows = png_get_rows(png, info);
    for (int y = 0; y < out.height; ++y) out.pixels.insert(out.pixels.end(), rows[y], rows[y] + out.width);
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
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 251);
    for (int i = 0; i < 3; ++i) machine.waitRetrace();
    machine.setTextMode80x50();
    machine.printAt(2, 3, 14, "Gravel");
    for (;;) machine.waitRetrace();
}

class PngFrameFolderTest : public testing::Test {
  protected:
    ScratchFolder scratch;
    const fs::path folder = scratch.path();
};

TEST_F(PngFrameFolderTest, WritesEveryFrameAsItsIndexedPictureAndListsIt) {
    HeadlessHost host{ShowControl(secondsToTicks(0.1))};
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
        ASSERT_EQ(png.width, expected.width) << "frame " << i + 1;
        ASSERT_EQ(png.height, expected.height);
        EXPECT_EQ(png.bitDepth, 8);
        EXPECT_EQ(png.colourType, PNG_COLOR_TYPE_PALETTE);
        EXPECT_TRUE(std::equal(png.palette.begin(), png.palette.end(), expected.palette.begin()));
        EXPECT_EQ(png.palette.size(), 768u);
        EXPECT_TRUE(std::equal(png.pixels.begin(), png.pixels.end(), expected.pixels.begin()))
            << "frame " << i + 1;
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
    EXPECT_EQ(last.substr(last.find(',', last.find(',') + 1)), ",text,720,400");
}

TEST_F(PngFrameFolderTest, RefusesAFolderThatCannotBeMade) {
    fs::create_directories(folder);
    std::ofstream(folder / "plain-file") << "x";
    EXPECT_THROW(PngFrameFolder((folder / "plain-file" / "frames").string()), OutputError);
}

} // namespace
} // namespace gm
