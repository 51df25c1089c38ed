/*
 * Turns shown frames into numbered PNG files and index.csv, and can put the folder back as it was.
 * The show's thread queues a file in toWrite_ for a frame and, unless its picture repeats, a job
 * in toEncode_; both point to one Encoding. Encoders may finish out of order, but the single
 * writer takes only the front of toWrite_ once its Encoding is done, which restores show order.
 * The first error is kept in failure_ and thrown on the show's thread, at a later frame or in
 * finish. Undo uses atomics instead of mutex_, because a signal handler reads it too.
 */
#include "host/outputs/png_frame_folder.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <utility>

#include "host/common/stop_signals.h"

namespace gm {

namespace {

namespace fs = std::filesystem;

// The folder (made by `place`); refused when it holds anything and may not be replaced.
std::string preparedFolder(const OutputFolder& place, bool replace) {
    std::error_code error;
    if (!replace && !fs::is_empty(place.path(), error))
        throw OutputError(
            "the frames folder " + place.path() +
            " is not empty; give --overwrite to replace the frames in it, or choose a new folder");
    return place.path();
}

constexpr size_t kUndoPathBytes = 4096;

// `folder` + "/" + the frame's file name into `out`, as frameFileName names it, without
// allocating (for the stop signals' handler); false when it does not fit.
bool framePath(char* out, size_t size, const char* folder, int64_t number) {
    // Digits are collected lowest first and copied out backwards: 42 gives 2, 4, 0, 0, 0, 0 and so
    // "000042". An int64_t has at most 19 digits, so 24 are enough.
    char digits[24];
    size_t count = 0;
    for (int64_t n = number; n > 0 || count < 6; n /= 10) digits[count++] = static_cast<char>('0' + n % 10);
    const size_t folderLength = std::strlen(folder);
    // The 1 is for the slash, the 5 for ".png" with its closing zero.
    if (folderLength + 1 + count + 5 > size) return false;
    std::memcpy(out, folder, folderLength);
    size_t at = folderLength;
    out[at++] = '/';
    while (count > 0) out[at++] = digits[--count];
    std::memcpy(out + at, ".png", 5);
    return true;
}

// An entry of the kernel's directory listing (getdents64).
struct DirectoryEntry {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

// Every file in `from` renamed into `to`, without allocating.
void renameEvery(const char* from, const char* to) {
    const int source = open(from, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int target = open(to, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (source >= 0 && target >= 0) {
        // A listing read while files leave may pass some by: again until a pass moves none.
        for (bool moved = true; moved;) {
            // An entry that cannot be renamed does not set `moved`, so a file that refuses to go
            // cannot keep the loop running.
            moved = false;
            lseek(source, 0, SEEK_SET);
            alignas(8) char listing[4096];
            for (long got; (got = syscall(SYS_getdents64, source, listing, sizeof listing)) > 0;) {
                for (long at = 0; at < got;) {
                    const auto* entry = reinterpret_cast<const DirectoryEntry*>(listing + at);
                    at += entry->length;
                    if (std::strcmp(entry->name, ".") == 0 || std::strcmp(entry->name, "..") == 0) continue;
                    if (renameat(source, entry->name, target, entry->name) == 0) moved = true;
                }
            }
        }
    }
    if (source >= 0) close(source);
    if (target >= 0) close(target);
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

// The folder's paths and the frames the run wrote, in fixed storage; a gate around each change
// of the folder's files, so that putting it back waits for the one under way and no other starts.
struct PngFrameFolder::Undo {
    std::array<char, kUndoPathBytes> folder{};
    std::array<char, kUndoPathBytes> aside{}; // the hidden folder of frames set aside, once made
    std::atomic<bool> haveAside{false};
    // 0 stands for no frame written yet; frame numbers start at 1.
    std::atomic<int64_t> first{0}; // the frames this run wrote: first to last
    std::atomic<int64_t> last{0};
    std::atomic<int> changing{0};
    std::atomic<bool> closed{false};
    std::atomic<bool> over{false}; // put back, or final
    int slot = -1;

    // Counts itself in before looking at `closed`, while undo sets `closed` before looking at the
    // count. So either undo sees this change and waits for it, or this sees the gate closed and
    // backs out; the other order would let both go ahead. After true, leave() must follow on every
    // path, or undo waits forever.
    bool enter() {
        changing.fetch_add(1);
        if (!closed.load()) return true;
        changing.fetch_sub(1);
        return false;
    }
    void leave() { changing.fetch_sub(1); }
    void wrote(int64_t number) {
        if (first.load() == 0) first.store(number);
        last.store(number);
    }
};

// Async-signal-safe: the frames written go, those set aside come back.
void PngFrameFolder::undo(void* self) {
    Undo& u = *static_cast<Undo*>(self);
    // Whichever of undo and makeFinal comes first takes effect; the other, or a second call,
    // returns here. The destructor relies on this when it calls undo after a finished run.
    if (u.over.exchange(true)) return;
    u.closed.store(true);
    while (u.changing.load() != 0) sched_yield();
    // The 32 spare bytes hold the slash, up to 19 digits and ".png" with its zero, 25 in all,
    // after the longest folder path kept.
    char path[kUndoPathBytes + 32];
    const int64_t first = u.first.load();
    // This run's files go before the old ones return: the names are the same, so the other order
    // would delete the restored frames.
    for (int64_t n = first; first > 0 && n <= u.last.load(); ++n)
        if (framePath(path, sizeof path, u.folder.data(), n)) unlink(path);
    if (u.haveAside.load()) {
        renameEvery(u.aside.data(), u.folder.data());
        // Removes the hidden folder only if it is empty, so a frame that could not be moved back
        // is still kept there.
        rmdir(u.aside.data());
    }
    releaseOutputSteps(u.slot);
}

// The frames set aside are dropped: the folder holds this run's.
void PngFrameFolder::makeFinal(void* self) {
    Undo& u = *static_cast<Undo*>(self);
    if (u.over.exchange(true)) return;
    if (u.haveAside.load()) {
        std::error_code ignored;
        fs::remove_all(u.aside.data(), ignored);
    }
    releaseOutputSteps(u.slot);
}

// Filled by an encoder under mutex_. Once `done` is seen under that lock, the writer may read
// `bytes` without it, and several frames may share them.
struct PngFrameFolder::Encoding {
    std::vector<uint8_t> bytes; // once done, read only
    bool done = false;
};

// The members are set up in the order the class declares them: place_ before folder_, so the
// folder is checked for content before index_ starts a file in it.
PngFrameFolder::PngFrameFolder(std::string folder, bool replace, Ticks origin, int encoders,
                               FramePictures* pictures)
    : place_(folder, "frames"), folder_(preparedFolder(place_, replace)), replace_(replace),
      undo_(std::make_unique<Undo>()), index_((fs::path(folder_) / "index.csv").string()),
      scan_(std::make_unique<IndexedFrame>()), origin_(origin), previous_(std::make_unique<IndexedFrame>()),
      pictures_(pictures) {
    if (folder_.size() < kUndoPathBytes) {
        std::memcpy(undo_->folder.data(), folder_.c_str(), folder_.size() + 1);
        undo_->slot = holdOutputSteps(&PngFrameFolder::undo, &PngFrameFolder::makeFinal, undo_.get());
    }
    const std::string header = std::string(kFrameIndexHeader) + "\n";
    index_.write(header.data(), header.size());
    const int workers = std::max(1, encoders);
    // Two pictures more than there are encoders, so the show can fill or queue the next ones while
    // each encoder holds one: 2 encoders give 4. These buffers go round for the whole run, which
    // bounds the memory.
    for (int i = 0; i < workers + 2; ++i) {
        if (pictures_ != nullptr)
            spareRgb_.push_back(std::make_unique<std::vector<uint8_t>>());
        else
            spare_.push_back(std::make_unique<IndexedFrame>());
    }
    // The stop signals' handler waits for the writer's change under way: never on these threads.
    const StopSignalsBlocked blocked;
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { encodeLoop(); });
    threads_.emplace_back([this] { writeLoop(); });
}

PngFrameFolder::~PngFrameFolder() {
    // The threads must be gone first: they use the members about to be destroyed, and no write may
    // be under way when the folder is put back.
    stopThreads(Stage::Abandoned);
    undo(undo_.get());
}

// Call only between enter() and leave(), since it changes what undo reads. The hidden folder is
// made at the first frame that needs it, inside the frames folder, so that moving a file there is
// a plain rename.
void PngFrameFolder::setAside(const std::string& name) {
    const fs::path path = fs::path(folder_) / name;
    std::error_code error;
    // Does not follow links: a symbolic link is moved aside itself, and the file it points to
    // stays untouched.
    const fs::file_status status = fs::symlink_status(path, error);
    if (!fs::is_regular_file(status) && !fs::is_symlink(status)) return; // none, or no frame's file
    Undo& u = *undo_;
    if (!u.haveAside.load()) {
        std::string pattern = (fs::path(folder_) / ".replaced-XXXXXX").string();
        if (pattern.size() >= kUndoPathBytes || mkdtemp(pattern.data()) == nullptr)
            throw OutputError("cannot set aside the frames " + folder_ + " holds: " + std::strerror(errno));
        std::memcpy(u.aside.data(), pattern.c_str(), pattern.size() + 1);
        // Set only after the whole path is copied, so the handler cannot read half a path.
        u.haveAside.store(true);
    }
    if (std::rename(path.c_str(), (fs::path(u.aside.data()) / name).c_str()) != 0)
        throw OutputError("cannot set aside " + path.string() + ": " + std::strerror(errno));
}

void PngFrameFolder::writeFrame(int64_t number, std::span<const uint8_t> png) {
    if (!undo_->enter()) return; // being put back
    try {
        const std::string name = frameFileName(number);
        // Without replace_ the folder was empty at the start, so there is no old frame to keep.
        if (replace_) setAside(name);
        writeWholeFile((fs::path(folder_) / name).string(), png);
        // Noted after the write succeeded and before leave(), so an undo waiting at the gate knows
        // of this file and removes it.
        undo_->wrote(number);
    } catch (const OutputError&) {
        undo_->leave();
        throw;
    }
    undo_->leave();
}

void PngFrameFolder::stopThreads(Stage stage) {
    {
        const std::lock_guard lock(mutex_);
        // Abandoned is not taken back by a later stage. Draining lets the threads empty their
        // queues; Abandoned makes them leave with work still queued. A second call finds the
        // threads joined and does nothing more.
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
        // While draining, an encoder leaves only when no job is left; when abandoned, at once.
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
        // `done` and failure_ change in one hold of the lock, and the writer looks at failure_
        // first, so the bytes of a failed encoding are not written.
        job.png->bytes = std::move(bytes);
        job.png->done = true;
        if (job.rgb)
            spareRgb_.push_back(std::move(job.rgb));
        else
            spare_.push_back(std::move(job.frame));
        if (!error.empty() && failure_.empty()) failure_ = error;
        // A picture finished early wakes nobody: if frame 8 is ready before 7, the writer is woken
        // for 7 and then finds 8 done when it checks its condition again.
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
            writeFrame(job.number, job.png->bytes);
            // The line follows the file, so a frame whose write failed is not listed. Only this
            // thread writes to index_ while it runs, hence no lock.
            index_.write(job.indexLine.data(), job.indexLine.size());
        } catch (const OutputError& e) {
            error = e.what();
        }
        lock.lock();
        if (!error.empty() && failure_.empty()) failure_ = error;
        if (!error.empty()) roomForFrames_.notify_one();
    }
}

// Only with frames that may be replaced are there any: they are set aside, as replaced ones are.
void PngFrameFolder::removeFramesOutside(int64_t first, int64_t last) {
    if (!replace_) return;
    // Names are gathered first and moved afterwards, since renaming during the listing could upset
    // it. After a run of frames 5 to 9, 000004.png and 000010.png go; after a run without frames
    // both bounds are 0 and every numbered frame goes.
    std::vector<std::string> outside;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error)) {
        const std::string name = entry.path().filename().string();
        const int64_t number = frameNumberOf(name);
        if (number != 0 && (number < first || number > last)) outside.push_back(name);
    }
    const StopSignalsBlocked blocked; // the handler would wait for this thread
    if (!undo_->enter()) return;
    try {
        for (const std::string& name : outside) setAside(name);
    } catch (const OutputError&) {
        undo_->leave();
        throw;
    }
    undo_->leave();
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
    // previous_ now holds the new picture, and the older one becomes the buffer for the next scan.
    // A repeat leaves previous_ alone and takes over previousPng_: if frame 8 looks like 7, both
    // files come from one encoding.
    if (!repeat) std::swap(scan_, previous_);

    std::unique_lock lock(mutex_);
    showWaiting_ = true;
    roomForFrames_.wait(lock, [this, repeat] {
        // A repeat needs no spare picture, only room in toWrite_. A failure also ends the wait, as
        // the writer stops then and no room would come.
        return !failure_.empty() || (toWrite_.size() < kMostWaiting && (repeat || !spare_.empty()));
    });
    showWaiting_ = false;
    throwIfFailed();
    if (!repeat) {
        std::unique_ptr<IndexedFrame> picture = std::move(spare_.back());
        spare_.pop_back();
        lock.unlock();
        // Copied without the lock, so the threads can go on: previous_ belongs to this thread, and
        // `picture` is out of the pool.
        copyPicture(*previous_, *picture);
        previousPng_ = std::make_shared<Encoding>();
        lock.lock();
        toEncode_.push_back({previousPng_, std::move(picture), nullptr});
        workToDo_.notify_one();
    }
    toWrite_.push_back({frame.number, std::string(line, static_cast<size_t>(length)), previousPng_});
    // A repeat's encoding may be done already, so no encoder will wake the writer for it. With
    // more entries queued, the writer gets to this one by itself.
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
    // Rows may lie further apart in the source than their pixels take, so they are copied one by
    // one and packed: 1280 pixels make 3840 bytes.
    const size_t rowBytes = static_cast<size_t>(picture.width) * 3;
    rgb->resize(rowBytes * static_cast<size_t>(picture.height));
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(rgb->data() + rowBytes * static_cast<size_t>(y), picture.pixels + picture.strideBytes * y,
                    rowBytes);
    auto png = std::make_shared<Encoding>();
    lock.lock();
    // Both queues are filled in one hold of the lock. Otherwise the encoder could finish before
    // toWrite_ has the entry, and its check of the front would wake nobody.
    toEncode_.push_back({png, nullptr, std::move(rgb)});
    workToDo_.notify_one();
    toWrite_.push_back({frame.number, std::string(line, static_cast<size_t>(length)), png});
}

void PngFrameFolder::finish(Ticks) {
    // Once the threads are joined, failure_ and index_ can be used without the lock. Any throw
    // from here on skips makeFinal, so the destructor still puts the folder back.
    stopThreads(Stage::Draining);
    throwIfFailed();
    removeFramesOutside(firstNumber_, lastNumber_);
    index_.close();
    place_.keep();
    // While the run holds its outputs' names, final with them.
    if (!commitsHeld()) makeFinal(undo_.get());
}

} // namespace gm
