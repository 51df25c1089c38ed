#include "host/outputs/png_frame_folder.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace gm {

namespace {

namespace fs = std::filesystem;

// The folder, created if missing; refused when it holds anything and may not be replaced.
std::string preparedFolder(std::string folder, bool replace) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) throw OutputError("cannot create the frames folder " + folder + ": " + error.message());
    if (!fs::is_directory(folder, error))
        throw OutputError("cannot write frames into " + folder + ": it is not a folder");
    if (!replace && !fs::is_empty(folder, error))
        throw OutputError(
            "the frames folder " + folder +
            " is not empty; give --overwrite to replace the frames in it, or choose a new folder");
    return folder;
}

// The number of a frame file's name ("000042.png"), or 0 for any other name.
int64_t frameNumberOf(const std::string& name) {
    if (name.size() != 10 || !name.ends_with(".png")) return 0;
    int64_t number = 0;
    for (size_t i = 0; i < 6; ++i) {
        if (name[i] < '0' || name[i] > '9') return 0;
        number = number * 10 + (name[i] - '0');
    }
    return number;
}

} // namespace

PngFrameFolder::PngFrameFolder(std::string folder, bool replace, Ticks origin)
    : folder_(preparedFolder(std::move(folder), replace)), index_((fs::path(folder_) / "index.csv").string()),
      scan_(std::make_unique<IndexedFrame>()), origin_(origin) {
    const std::string header = std::string(kFrameIndexHeader) + "\n";
    index_.write(header.data(), header.size());
}

PngFrameFolder::~PngFrameFolder() = default;

void PngFrameFolder::removeFramesOutside(int64_t first, int64_t last) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error)) {
        const int64_t number = frameNumberOf(entry.path().filename().string());
        if (number != 0 && (number < first || number > last)) fs::remove(entry.path(), error);
    }
}

std::string PngFrameFolder::frameFileName(int64_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "%06" PRId64 ".png", number);
    return name;
}

void PngFrameFolder::onFrame(const FrameView& frame) {
    if (frame.number == 0) return; // the files list retrace edges
    scanOut(frame, *scan_);
    ++framesWritten_;
    if (firstNumber_ == 0) firstNumber_ = frame.number;
    lastNumber_ = frame.number;
    const std::string name = frameFileName(frame.number);
    writeIndexedPngFile((fs::path(folder_) / name).string(), *scan_);
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%" PRId64 ",%.6f,%s,%d,%d\n", frame.number,
                                     ticksToSeconds(origin_ + frame.time), scan_->text ? "text" : "graphics",
                                     scan_->width, scan_->height);
    index_.write(line, static_cast<size_t>(length));
}

void PngFrameFolder::finish(Ticks) {
    index_.close();
    removeFramesOutside(firstNumber_, lastNumber_);
}

} // namespace gm
