/*
 * Saves a two-colour frame as a screenshot and decodes the PNG again to check its size, its sharp
 * scaling and its file name. The failure tests check the reason given and that no partial file
 * stays behind. One of them runs in a forked child, because the file size limit it sets applies to
 * the whole process.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/outputs/output_error.h"
#include "host/outputs/screenshot_file.h"
#include "tests/support/scratch_folder.h"

namespace gm {
namespace {

namespace fs = std::filesystem;

// A 320 x 200 frame of two halves: black on the left, white on the right.
std::unique_ptr<IndexedFrame> halves() {
    auto frame = std::make_unique<IndexedFrame>();
    frame->width = 320;
    frame->height = 200;
    // Bytes 3 to 5 are palette entry 1, set to white. The left half relies on pixels and palette
    // starting out as zero: index 0, black.
    frame->palette[3] = frame->palette[4] = frame->palette[5] = 255;
    for (int y = 0; y < 200; ++y)
        for (int x = 160; x < 320; ++x) frame->pixels[static_cast<size_t>(y * 320 + x)] = 1;
    return frame;
}

struct Rgb {
    int width = 0;
    int height = 0;
    int colourType = -1;
    std::vector<std::vector<uint8_t>> rows;
};

// A file that cannot be opened or decoded leaves width 0, which the size assertions catch.
Rgb readRgb(const fs::path& path) {
    Rgb out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return out;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // A libpng error jumps back here with a nonzero value, skips the block and still reaches the
    // cleanup below.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        out.width = static_cast<int>(png_get_image_width(png, info));
        out.height = static_cast<int>(png_get_image_height(png, info));
        out.colourType = png_get_color_type(png, info);
        png_bytepp rows = png_get_rows(png, info);
        // Takes three bytes per pixel, which holds for 8-bit RGB; the test checks the colour type.
        for (int y = 0; y < out.height; ++y) out.rows.emplace_back(rows[y], rows[y] + out.width * 3);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return out;
}

TEST(ScreenshotSize, IsFourByThreeAndAtLeastTheMinimum) {
    struct Case {
        int width, height, expectedWidth, expectedHeight;
    };
    // Sizes come in steps of 4 x 3: for 2000 x 1000 the height limits, and 333 steps give 1332 x
    // 999. 1066 x 800 would give 266 steps, 1064 x 798, so the minimum of 1280 x 960 applies.
    const Case cases[] = {{640, 480, 1280, 960},
                          {1440, 1080, 1440, 1080},
                          {1066, 800, 1280, 960},
                          {2000, 1000, 1332, 999},
                          {1280, 961, 1280, 960}};
    for (const Case& c : cases) {
        int width = c.width, height = c.height;
        screenshotSize(width, height);
        EXPECT_EQ(width, c.expectedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(height, c.expectedHeight) << c.width << "x" << c.height;
    }
}

TEST(Screenshot, IsTheSharplyScaledPictureUnderTheFirstFreeName) {
    ScratchFolder folder;
    std::FILE* taken = std::fopen((folder / "gravel-moon-0001.png").c_str(), "w");
    std::fputs("earlier", taken);
    std::fclose(taken);
    const std::string path = saveScreenshot(*halves(), 1280, 960, folder.path().string());
    EXPECT_EQ(path, (folder / "gravel-moon-0002.png").string());
    EXPECT_EQ(fs::file_size(folder / "gravel-moon-0001.png"), 7u) << "an earlier file is never replaced";
    const Rgb picture = readRgb(path);
    ASSERT_EQ(picture.width, 1280);
    ASSERT_EQ(picture.height, 960);
    EXPECT_EQ(picture.colourType, PNG_COLOR_TYPE_RGB);
    // Every source pixel is a 4 x 4.8 block: sharp at the edge between the halves (x 640).
    for (const auto& row : picture.rows) {
        // Source column 159 covers x 636 to 639 and column 160 starts at 640; any smoothing would
        // give greys here.
        ASSERT_EQ(row[3 * 639], 0);
        ASSERT_EQ(row[3 * 640], 255);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 2) << "no temporary file is left";
}

TEST(Screenshot, AFolderThatCannotBeWrittenLeavesNothingAndSaysWhy) {
    ScratchFolder folder;
    const std::string missing = (folder / "missing").string();
    try {
        saveScreenshot(*halves(), 1280, 960, missing);
        FAIL() << "saved into a missing folder";
    } catch (const OutputError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot save a screenshot in " + missing + ": No such file or directory");
    }
}

// A full disk, as a limit on file sizes: the write fails part way and no file is left.
TEST(Screenshot, AWriteThatFailsPartWayLeavesNoFile) {
    ScratchFolder folder;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, it lets the write fail with an error
        // that the code can report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        int code = 3;
        try {
            saveScreenshot(*halves(), 1280, 960, folder.path().string());
        } catch (const OutputError& error) {
            code = std::string(error.what()).find("File too large") != std::string::npos ? 0 : 4;
        }
        if (code == 0 && std::distance(fs::directory_iterator(folder.path()), {}) != 0) code = 5;
        // Leaves without running destructors, so the child does not remove the scratch folder the
        // parent still uses, and runs no further tests.
        _exit(code);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit code means something only if the child was not ended by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: saved anyway, 4: another reason, 5: a file was left";
}

} // namespace
} // namespace gm
