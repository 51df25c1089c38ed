/*
 * Writes the frames at retrace edges as numbered PNG files with an index, spreading the work over
 * threads. The show's thread fills a spare buffer and queues it for the encoders in toEncode_, and
 * queues the frame in toWrite_ for the one writer, which keeps show order by waiting for the front
 * entry's encoding. The queues, spare buffers, stage_ and failure_ are shared under mutex_, while
 * encoding and writing run outside it. The first failure stops the writer and is thrown on the
 * show's thread by the next frame or by finish.
 */
#include "host/outputs/png_frame_folder.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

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

// Frames that may wait to be written: beyond this the show waits for the files.
constexpr size_t kMostWaiting = 16;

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

// Frames that repeat a picture share one of these, and each queued entry holds it, so the bytes
// live at least until the last of them is written. The writer reads the bytes without the lock,
// but only after it has seen done under it.
struct PngFrameFolder::Encoding {
    std::vector<uint8_t> bytes; // once done, read only
    bool done = false;
};

PngFrameFolder::PngFrameFolder(std::string folder, bool replace, Ticks origin, int encoders,
                               FramePictures* pictures)
    : folder_(preparedFolder(std::move(folder), replace)), index_((fs::path(folder_) / "index.csv").string()),
      scan_(std::make_unique<IndexedFrame>()), origin_(origin), previous_(std::make_unique<IndexedFrame>()),
      pictures_(pictures) {
    const std::string header = std::string(kFrameIndexHeader) + "\n";
    index_.write(header.data(), header.size());
    const int workers = std::max(1, encoders);
    // One buffer for each encoder at work and two more for the show to fill or queue meanwhile: 3
    // encoders get 5. An encoder count of 0 or less still gives one encoder and 3 buffers.
    for (int i = 0; i < workers + 2; ++i) {
        if (pictures_ != nullptr)
            spareRgb_.push_back(std::make_unique<std::vector<uint8_t>>());
        else
            spare_.push_back(std::make_unique<IndexedFrame>());
    }
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { encodeLoop(); });
    threads_.emplace_back([this] { writeLoop(); });
}

PngFrameFolder::~PngFrameFolder() { stopThreads(Stage::Abandoned); }

// Draining lets the threads empty the queues first, while Abandoned makes them leave after the job
// in hand. The joinable test lets the destructor call this again after finish has joined them.
void PngFrameFolder::stopThreads(Stage stage) {
    {
        const std::lock_guard lock(mutex_);
        if (stage_ != Stage::Abandoned) stage_ = stage;
    }
    workToDo_.notify_all();
    fileToWrite_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

void PngFrameFolder::throwIfFailed() {
    if (!failure_.empty()) throw OutputError(failure_);
}

void PngFrameFolder::encodeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        workToDo_.wait(lock, [this] { return stage_ != Stage::Running || !toEncode_.empty(); });
        if (stage_ == Stage::Abandoned || toEncode_.empty()) return;
        ToEncode job = std::move(toEncode_.front());
        toEncode_.pop_front();
        lock.unlock();
        std::vector<uint8_t> bytes;
        std::string error;
        try {
            if (job.rgb) {
                const PixelSize size = pictures_->size();
                encodeRgbPng(size.width, size.height, *job.rgb, "a frame in " + folder_, bytes);
            } else {
                encodeIndexedPng(*job.frame, "a frame in " + folder_, bytes);
            }
        } catch (const OutputError& e) {
            error = e.what();
        }
        lock.lock();
        job.png->bytes = std::move(bytes);
        // Set even when encoding failed: failure_ is filled under the same lock, so the writer
        // sees it and stops before it takes the bytes.
        job.png->done = true;
        if (job.rgb)
            spareRgb_.push_back(std::move(job.rgb));
        else
            spare_.push_back(std::move(job.frame));
        if (!error.empty() && failure_.empty()) failure_ = error;
        // The writer waits for the front entry alone, so an encoding finished out of turn need not
        // wake it. If frame 8 is done before frame 7, the wake-up comes with 7, and the writer
        // then finds 8 ready.
        if (!error.empty() || (!toWrite_.empty() && toWrite_.front().png == job.png))
            fileToWrite_.notify_one();
        if (!error.empty() || showWaiting_) roomForFrames_.notify_one();
    }
}

void PngFrameFolder::writeLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        fileToWrite_.wait(lock, [this] {
            return stage_ == Stage::Abandoned || !failure_.empty() ||
                   (!toWrite_.empty() && toWrite_.front().png->done) ||
                   (stage_ == Stage::Draining && toWrite_.empty());
        });
        if (stage_ == Stage::Abandoned || !failure_.empty() || toWrite_.empty()) return;
        const ToWrite job = std::move(toWrite_.front());
        toWrite_.pop_front();
        if (showWaiting_) roomForFrames_.notify_one();
        lock.unlock();
        std::string error;
        try {
            writeWholeFile((fs::path(folder_) / frameFileName(job.number)).string(), job.png->bytes);
            // The index line follows its file, so a frame is listed only once its file has been
            // written whole.
            index_.write(job.indexLine.data(), job.indexLine.size());
        } catch (const OutputError& e) {
            error = e.what();
        }
        lock.lock();
        if (!error.empty() && failure_.empty()) failure_ = error;
        if (!error.empty()) roomForFrames_.notify_one();
    }
}

// After frames 10 to 20, 000009.png and 000021.png are removed, and files without a frame's name
// stay. When no frame came, both bounds are 0 and every numbered frame file goes.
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
    if (pictures_ != nullptr) {
        onPicture(frame);
        return;
    }
    scanOut(frame, *scan_);
    ++framesWritten_;
    if (firstNumber_ == 0) firstNumber_ = frame.number;
    lastNumber_ = frame.number;
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%" PRId64 ",%.6f,%s,%d,%d\n", frame.number,
                                     ticksToSeconds(origin_ + frame.time), scan_->text ? "text" : "graphics",
                                     scan_->width, scan_->height);
    const bool repeat = previousPng_ != nullptr && samePicture(*scan_, *previous_);
    // previous_ now holds the new picture, and scan_ gets the old one's memory for the next scan.
    // The index line is formatted before this because it reads scan_.
    if (!repeat) std::swap(scan_, previous_);

    std::unique_lock lock(mutex_);
    showWaiting_ = true;
    // A repeat needs only a place among the waiting files, as it shares previousPng_ and takes no
    // buffer. A failure must end the wait too, since the writer has then stopped and makes no more
    // room.
    roomForFrames_.wait(lock, [this, repeat] {
        return !failure_.empty() || (toWrite_.size() < kMostWaiting && (repeat || !spare_.empty()));
    });
    showWaiting_ = false;
    throwIfFailed();
    if (!repeat) {
        std::unique_ptr<IndexedFrame> picture = std::move(spare_.back());
        spare_.pop_back();
        lock.unlock();
        copyPicture(*previous_, *picture);
        previousPng_ = std::make_shared<Encoding>();
        lock.lock();
        // The lock is held until the frame is in toWrite_ as well, so no encoder can finish the
        // picture before the writer's queue lists it.
        toEncode_.push_back({previousPng_, std::move(picture), nullptr});
        workToDo_.notify_one();
    }
    toWrite_.push_back({frame.number, std::string(line, static_cast<size_t>(length)), previousPng_});
    // A repeat's encoding may be long finished, and then no encoder is left to wake the writer for
    // it.
    if (toWrite_.size() == 1 && previousPng_->done) fileToWrite_.notify_one();
}

// A frame's picture from pictures_: each frame a file of its own, the picture copied for an
// encoder.
void PngFrameFolder::onPicture(const FrameView& frame) {
    const RgbPicture picture = pictures_->pictureOf(frame);
    ++framesWritten_;
    if (firstNumber_ == 0) firstNumber_ = frame.number;
    lastNumber_ = frame.number;
    char line[96];
    const int length = std::snprintf(line, sizeof line, "%" PRId64 ",%.6f,%s,%d,%d\n", frame.number,
                                     ticksToSeconds(origin_ + frame.time), picture.text ? "text" : "graphics",
                                     picture.width, picture.height);
    std::unique_lock lock(mutex_);
    showWaiting_ = true;
    roomForFrames_.wait(
        lock, [this] { return !failure_.empty() || (toWrite_.size() < kMostWaiting && !spareRgb_.empty()); });
    showWaiting_ = false;
    throwIfFailed();
    std::unique_ptr<std::vector<uint8_t>> rgb = std::move(spareRgb_.back());
    spareRgb_.pop_back();
    lock.unlock();
    const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
    rgb->resize(rowBytes * static_cast<size_t>(picture.height));
    // The encoder expects rows without gaps, so each is copied from its own stride. This must be
    // complete before returning, because the next pictureOf reuses the source's pixels.
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(rgb->data() + rowBytes * static_cast<size_t>(y), picture.pixels + picture.strideBytes * y,
                    rowBytes);
    auto png = std::make_shared<Encoding>();
    lock.lock();
    toEncode_.push_back({png, nullptr, std::move(rgb)});
    workToDo_.notify_one();
    toWrite_.push_back({frame.number, std::string(line, static_cast<size_t>(length)), png});
}

void PngFrameFolder::finish(Ticks) {
    // Joining first means that failure_, index_ and the folder are no longer shared in what
    // follows. A failure throws before the index is closed and before any old frame is removed.
    stopThreads(Stage::Draining);
    throwIfFailed();
    index_.close();
    removeFramesOutside(firstNumber_, lastNumber_);
}

} // namespace gm
