#include "host/outputs/png_frame_folder.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace gm {

PngFrameFolder::PngFrameFolder(std::string folder)
    : folder_(std::move(folder)), scan_(std::make_unique<IndexedFrame>()) {
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    if (error) throw OutputError("cannot create the frames folder " + folder_ + ": " + error.message());
    const std::string indexPath = (std::filesystem::path(folder_) / "index.csv").string();
    index_ = std::fopen(indexPath.c_str(), "wb");
    if (index_ == nullptr)
        throw OutputError("cannot write into the frames folder " + folder_ + ": " + std::strerror(errno));
    std::fprintf(index_, "%s\n", kFrameIndexHeader);
}

PngFrameFolder::~PngFrameFolder() {
    if (index_ != nullptr) std::fclose(index_);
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
    const std::string name = frameFileName(framesWritten_);
    writeIndexedPngFile((std::filesystem::path(folder_) / name).string(), *scan_);
    std::fprintf(index_, "%" PRId64 ",%.6f,%s,%d,%d\n", framesWritten_, ticksToSeconds(frame.time),
                 scan_->text ? "text" : "graphics", scan_->width, scan_->height);
}

void PngFrameFolder::finish(Ticks) {
    const bool failed = std::ferror(index_) != 0;
    const int closed = std::fclose(index_);
    index_ = nullptr;
    if (failed || closed != 0)
        throw OutputError("cannot write " + folder_ + "/index.csv: " + std::strerror(errno));
}

} // namespace gm
