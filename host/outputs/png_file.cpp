#include "host/outputs/png_file.h"

#include <cerrno>
#include <cstring>
#include <png.h>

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

} // namespace

void writeIndexedPng(std::FILE* file, const std::string& name, const IndexedFrame& frame) {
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
    png_init_io(png, file);
    png_set_compression_level(png, kZlibLevel);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_color palette[256];
    for (int i = 0; i < 256; ++i) {
        palette[i].red = frame.palette[static_cast<size_t>(3 * i)];
        palette[i].green = frame.palette[static_cast<size_t>(3 * i + 1)];
        palette[i].blue = frame.palette[static_cast<size_t>(3 * i + 2)];
    }
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    for (int y = 0; y < frame.height; ++y)
        png_write_row(png, &frame.pixels[static_cast<size_t>(y * frame.width)]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    if (std::fflush(file) != 0 || std::ferror(file) != 0)
        throw OutputError("cannot write " + name + ": " + std::strerror(errno));
}

void writeIndexedPngFile(const std::string& path, const IndexedFrame& frame) {
    StagedFile staged(path);
    std::FILE* file = fdopen(staged.takeDescriptor(), "wb");
    if (file == nullptr) throw OutputError("cannot write " + path + ": " + std::strerror(errno));
    try {
        writeIndexedPng(file, path, frame);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    if (std::fclose(file) != 0) throw OutputError("cannot write " + path + ": " + std::strerror(errno));
    staged.commit();
}

} // namespace gm
