#include "host/outputs/screenshot_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/outputs/png_file.h"

namespace gm {

std::string saveScreenshot(const IndexedFrame& frame, const std::string& folder) {
    for (int number = 1; number < 1'000'000; ++number) {
        char name[40];
        std::snprintf(name, sizeof name, "gravel-moon-%04d.png", number);
        const std::string path = (std::filesystem::path(folder) / name).string();
        // "x": fail rather than replace a file that is already there.
        std::FILE* file = std::fopen(path.c_str(), "wbx");
        if (file == nullptr) {
            if (errno == EEXIST) continue;
            throw OutputError("cannot save screenshot " + path + ": " + std::strerror(errno));
        }
        try {
            writeIndexedPng(file, path, frame);
        } catch (...) {
            std::fclose(file);
            throw;
        }
        if (std::fclose(file) != 0)
            throw OutputError("cannot save screenshot " + path + ": " + std::strerror(errno));
        return path;
    }
    throw OutputError("cannot save screenshot: no free name left in " + folder);
}

} // namespace gm
