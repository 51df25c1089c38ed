// Build-time tool: the program's icons, made from its own title picture. Runs the show
// headless to a frame of the title, takes the square around the caption (square as shown on a
// 4:3 screen, where a pixel is 1.2 times as tall as wide), scales it sharply to each size and
// writes OUT/NxN/apps/gravel-moon.png, the layout of an icon theme's folder.
//
//   gm_make_icons OUT SIZE...
#include <cstdio>
#include <filesystem>
#include <memory>
#include <png.h>
#include <string>
#include <vector>

#include "driver/demo.h"
#include "host/headless/headless_host.h"
#include "host/recorder/sharp_scaler.h"
#include "machine/board/scanout.h"
#include "machine/fm/fm_cores.h"
#include "machine/machine.h"

namespace {

using namespace gm;

// The title frame the pictures in the README show too, with the whole caption in place.
constexpr int64_t kTitleFrame = 351;
constexpr double kStopSeconds = 6.0;
// The caption's square: 96 x 80 pixels around the caption's middle (155, 100).
constexpr int kCropLeft = 108;
constexpr int kCropTop = 60;
constexpr int kCropWidth = 96;
constexpr int kCropHeight = 80;

class TitleFrame : public Output {
  public:
    void onFrame(const FrameView& frame) override {
        if (frame.number != kTitleFrame) return;
        scanOut(frame, *picture);
        seen = true;
    }
    void finish(Ticks) override {}

    std::unique_ptr<IndexedFrame> picture = std::make_unique<IndexedFrame>();
    bool seen = false;
};

std::unique_ptr<IndexedFrame> titlePicture() {
    TitleFrame title;
    HeadlessHost host(ShowControl(secondsToTicks(kStopSeconds)));
    host.addOutput(title);
    Machine machine(host);
    const std::unique_ptr<FmChip> chip = makeFmChip(kDefaultFmCore);
    machine.board().plugFmChip(chip.get());
    ShowEvents noEvents;
    Demo demo(machine, noEvents);
    host.start(machine.board().vga());
    demo.run();
    machine.board().finishAudio();
    host.finish(machine.board().now());
    if (!title.seen || title.picture->width < kCropLeft + kCropWidth ||
        title.picture->height < kCropTop + kCropHeight)
        return nullptr;
    return std::move(title.picture);
}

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

bool writeRgbPng(const std::filesystem::path& path, int side, const std::vector<uint8_t>& rgb) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(side), static_cast<png_uint_32>(side), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < side; ++y) png_write_row(png, rgb.data() + static_cast<size_t>(y * side * 3));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: gm_make_icons OUT SIZE...\n");
        return 2;
    }
    const std::unique_ptr<IndexedFrame> title = titlePicture();
    if (!title) {
        std::fprintf(stderr, "gm_make_icons: the show gave no title frame %lld\n",
                     static_cast<long long>(kTitleFrame));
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
        if (ec || !writeRgbPng(folder / "gravel-moon.png", side, rgb)) {
            std::fprintf(stderr, "gm_make_icons: cannot write %s\n", (folder / "gravel-moon.png").c_str());
            return 1;
        }
    }
    return 0;
}
