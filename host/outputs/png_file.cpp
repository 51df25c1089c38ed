#include "host/outputs/png_file.h"

#include <cerrno>
#include <cstring>
#include <numeric>
#include <png.h>
#include <unistd.h>

#include "host/outputs/staged_file.h"

namespace gm {

namespace {

// A light zlib level and no row filters (which do little for indexed pictures): a whole-show
// capture takes about a third of the time of the default level, for files about a third larger.
constexpr int kZlibLevel = 3;

[[noreturn]] void pngError(png_structp png, png_const_charp message) {
    auto* text = static_cast<std::string*>(png_get_error_ptr(png));
    *text = message;
    png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void appendBytes(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {} // without it libpng would take the output for a FILE

} // namespace

PixelsPerUnit fourByThreePixelsPerUnit(int width, int height) {
    // A pixel is 4 / width of the picture's width across and 3 / height of its height down, so
    // its width : height is 4 height : 3 width; pixels per unit go the other way.
    const uint64_t across = 3 * static_cast<uint64_t>(width);
    const uint64_t down = 4 * static_cast<uint64_t>(height);
    const uint64_t common = std::gcd(across, down);
    return {static_cast<uint32_t>(across / common), static_cast<uint32_t>(down / common)};
}

namespace {

// The PNG of `height` rows of `rowBytes` each, in memory; `describe` sets the header and the
// chunks before the pixels. Throws OutputError naming `name`.
template <typename Describe>
void encodePng(const std::string& name, int height, size_t rowBytes, const uint8_t* pixels,
               std::vector<uint8_t>& out, Describe describe) {
    out.clear();
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngError, pngWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw OutputError("cannot write " + name + ": out of memory");
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw OutputError("cannot write " + name + ": " + error);
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    describe(png, info);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, pixels + static_cast<size_t>(y) * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

} // namespace

void encodeIndexedPng(const IndexedFrame& frame, const std::string& name, std::vector<uint8_t>& out) {
    encodePng(name, frame.height, static_cast<size_t>(frame.width), frame.pixels.data(), out,
              [&frame](png_structp png, png_infop info) {
                  png_set_compression_level(png, kZlibLevel);
                  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
                  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width),
                               static_cast<png_uint_32>(frame.height), 8, PNG_COLOR_TYPE_PALETTE,
                               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
                  png_color palette[256];
                  for (int i = 0; i < 256; ++i) {
                      palette[i].red = frame.palette[static_cast<size_t>(3 * i)];
                      palette[i].green = frame.palette[static_cast<size_t>(3 * i + 1)];
                      palette[i].blue = frame.palette[static_cast<size_t>(3 * i + 2)];
                  }
                  png_set_PLTE(png, info, palette, 256);
                  const PixelsPerUnit shape = fourByThreePixelsPerUnit(frame.width, frame.height);
                  png_set_pHYs(png, info, shape.x, shape.y, PNG_RESOLUTION_UNKNOWN);
              });
}

void encodeRgbPng(int width, int height, std::span<const uint8_t> rgb, const std::string& name,
                  std::vector<uint8_t>& out) {
    encodePng(name, height, static_cast<size_t>(width) * 3, rgb.data(), out,
              [&](png_structp png, png_infop info) {
                  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
                               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                               PNG_FILTER_TYPE_BASE);
              });
}

void writeIndexedPng(std::FILE* file, const std::string& name, const IndexedFrame& frame) {
    std::vector<uint8_t> png;
    encodeIndexedPng(frame, name, png);
    if (std::fwrite(png.data(), 1, png.size(), file) != png.size() || std::fflush(file) != 0 ||
        std::ferror(file) != 0)
        throw OutputError("cannot write " + name + ": " + std::strerror(errno));
}

void writeWholeFile(const std::string& path, std::span<const uint8_t> bytes) {
    StagedFile staged(path);
    const int descriptor = staged.takeDescriptor();
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t wrote = ::write(descriptor, bytes.data() + at, bytes.size() - at);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) {
            const int error = wrote < 0 ? errno : ENOSPC;
            ::close(descriptor);
            throw OutputError("cannot write " + path + ": " + std::strerror(error));
        }
        at += static_cast<size_t>(wrote);
    }
    if (::close(descriptor) != 0) throw OutputError("cannot write " + path + ": " + std::strerror(errno));
    staged.commitNow();
}

} // namespace gm
