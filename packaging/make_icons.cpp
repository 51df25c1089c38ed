// Build-time tool: the program's icons, made from its own title picture (the one the window's
// icon comes from). Takes the square around the caption (square as shown on a 4:3 screen, where
// a pixel is 1.2 times as tall as wide), scales it sharply to each size and writes
// OUT/NxN/apps/gravel-moon.png, the layout of an icon theme's folder.
//
//   gm_make_icons OUT SIZE...
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "driver/title_picture.h"
#include "host/outputs/png_file.h"
#include "host/recorder/sharp_scaler.h"
#include "machine/board/scanout.h"

namespace {

using namespace gm;

// The caption's square: 96 x 80 pixels around the caption's middle (155, 100).
constexpr int kCropLeft = 108;
constexpr int kCropTop = 60;
constexpr int kCropWidth = 96;
constexpr int kCropHeight = 80;

std::unique_ptr<IndexedFrame> cropped(const IndexedFrame& frame) {
    auto out = std::make_unique<IndexedFrame>();
    out->width = kCropWidth;
    out->height = kCropHeight;
    out->palette = frame.palette;
    for (int y = 0; y < kCropHeight; ++y)
        for (int x = 0; x < kCropWidth; ++x)
            out->pixels[static_cast<size_t>(y * kCropWidth + x)] =
                frame.pixels[static_cast<size_t>((kCropTop + y) * frame.width + kCropLeft + x)];
    return out;
}

bool writeIcon(const std::filesystem::path& path, int side, const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> png;
    try {
        encodeRgbPng(side, side, rgb, path.string(), png);
    } catch (const OutputError&) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: gm_make_icons OUT SIZE...\n");
        return 2;
    }
    const auto title = std::make_unique<IndexedFrame>();
    titlePicture(*title);
    if (title->width < kCropLeft + kCropWidth || title->height < kCropTop + kCropHeight) {
        std::fprintf(stderr, "gm_make_icons: the show gave no title frame %lld\n",
                     static_cast<long long>(kTitlePictureFrame));
        return 1;
    }
    const std::unique_ptr<IndexedFrame> square = cropped(*title);
    const std::filesystem::path out = argv[1];
    for (int i = 2; i < argc; ++i) {
        const int side = std::atoi(argv[i]);
        if (side < 1 || side > 1024) {
            std::fprintf(stderr, "gm_make_icons: '%s' is not an icon size\n", argv[i]);
            return 2;
        }
        std::vector<uint8_t> rgb(static_cast<size_t>(side * side * 3));
        SharpScaler scaler(side, side, ScaledFormat::Rgb24);
        uint8_t* const planes[] = {rgb.data()};
        const int strides[] = {side * 3};
        scaler.scale(*square, planes, strides);
        const std::string size = std::to_string(side) + "x" + std::to_string(side);
        const std::filesystem::path folder = out / size / "apps";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec || !writeIcon(folder / "gravel-moon.png", side, rgb)) {
            std::fprintf(stderr, "gm_make_icons: cannot write %s\n", (folder / "gravel-moon.png").c_str());
            return 1;
        }
    }
    return 0;
}
