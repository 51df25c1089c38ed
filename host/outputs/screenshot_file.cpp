/*
 * Scales a frame to a 4:3 picture, encodes it as PNG and saves it under the first free number.
 * screenshotSize turns the window's size into one the other two functions can take. saveScreenshot
 * writes everything to a temporary file in the same folder and only then gives it its name, so the
 * name appears with the whole content.
 */
#include "host/outputs/screenshot_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/outputs/output_error.h"
#include "host/outputs/png_file.h"
#include "host/recorder/sharp_scaler.h"

namespace gm {

namespace {

// The temporary file: removed unless it was given its name.
struct Temporary {
    // Empty means nothing to remove. After a hard link the temporary name still goes, and the
    // picture lives on under its new name.
    std::string path;
    ~Temporary() {
        if (!path.empty()) unlink(path.c_str());
    }
};

} // namespace

void screenshotSize(int& width, int& height) {
    // The largest 4:3 height that fits, then the minimum, then rounded down to a multiple of 3 so
    // the width is exact: 1600 x 1000 gives 1000, then 999, and a width of 1332. The minimum 960
    // divides by 3, so rounding cannot go below it.
    int h = std::max(std::min(height, width * 3 / 4), kMinScreenshotHeight);
    h -= h % 3;
    height = h;
    width = h / 3 * 4;
}

std::vector<uint8_t> screenshotPng(const IndexedFrame& frame, int width, int height) {
    SharpScaler scaler(width, height, ScaledFormat::Rgb24);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    uint8_t* const planes[] = {rgb.data()};
    const int strides[] = {width * 3};
    scaler.scale(frame, planes, strides);
    std::vector<uint8_t> png;
    encodeRgbPng(width, height, rgb, "the screenshot", png);
    return png;
}

std::string saveScreenshot(const IndexedFrame& frame, int width, int height, const std::string& folder) {
    const std::filesystem::path where =
        folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder);
    const std::string shownFolder = folder.empty() ? "the working folder" : folder;

    // Encoded before any file exists, so a failure here leaves nothing to clean up.
    const std::vector<uint8_t> png = screenshotPng(frame, width, height);

    Temporary temporary;
    std::string pattern = (where / ".gravel-moon-screenshot.XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) throw OutputError("cannot save a screenshot in " + shownFolder + ": " + std::strerror(errno));
    temporary.path = pattern;
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        // Without a stream nothing else closes the descriptor; otherwise fclose does.
        close(fd);
        throw OutputError("cannot save a screenshot in " + shownFolder + ": " + std::strerror(errno));
    }
    std::string why;
    // The stream's buffer must be flushed before fsync, which only reaches what the kernel already
    // has.
    if (std::fwrite(png.data(), 1, png.size(), file) != png.size() || std::fflush(file) != 0 ||
        std::ferror(file) != 0 || fsync(fd) != 0)
        why = std::strerror(errno);
    // The permissions a new file would have, not mkstemp's private ones.
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives
    // 0644.
    umask(mask);
    (void)fchmod(fd, 0666 & ~mask);
    // Closed even after a failed write, but the first reason is the one reported.
    if (std::fclose(file) != 0 && why.empty()) why = std::strerror(errno);
    if (!why.empty()) throw OutputError("cannot save a screenshot in " + shownFolder + ": " + why);

    for (int number = 1; number < 1'000'000; ++number) {
        char name[40];
        std::snprintf(name, sizeof name, "gravel-moon-%04d.png", number);
        const std::string path = (std::filesystem::path(folder) / name).string();
        // A hard link takes the name only if it is free, so an existing file is never replaced;
        // where the file system has no hard links, a rename to a name that was free.
        if (link(temporary.path.c_str(), path.c_str()) == 0) return path;
        if (errno == EEXIST) continue;
        if (errno == EPERM || errno == EOPNOTSUPP) {
            std::error_code error;
            if (std::filesystem::exists(path, error)) continue;
            if (std::rename(temporary.path.c_str(), path.c_str()) == 0) {
                // The rename used up the temporary name, so there is nothing left to remove.
                temporary.path.clear();
                return path;
            }
        }
        throw OutputError("cannot save screenshot " + path + ": " + std::strerror(errno));
    }
    throw OutputError("cannot save a screenshot: no free name left in " + shownFolder);
}

} // namespace gm
